/*
 * libvantor: the wide-character text of the log calls, for hosts without
 * MFC. vantor/vantor_records.h includes it where the host's compiler needs
 * it (see vantor/vantor_log_calls.h).
 */
#ifndef VANTOR_VANTOR_CSTRING_H
#define VANTOR_VANTOR_CSTRING_H

#include <string>

/* Wide-character text of the log calls. */
class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : text_(text ? text : L"") {}
    CString(const wchar_t* text, unsigned long length) : text_(text ? text : L"", text ? length : 0) {}
    const wchar_t* GetString() const { return text_.c_str(); }
    operator const wchar_t*() const { return text_.c_str(); }
    unsigned long GetLength() const { return static_cast<unsigned long>(text_.size()); }
    CString& operator+=(const CString& more)
    {
        text_ += more.text_;
        return *this;
    }
    bool operator==(const CString& other) const { return text_ == other.text_; }

private:
    std::wstring text_;
};

#endif /* VANTOR_VANTOR_CSTRING_H */
