/* Stand-in for MFC's string declarations, for the compile check of the
 * public headers: the wide CString of a Unicode MFC build, by its template
 * names, with default arguments as a full declaration may give them. */
#ifndef VANTOR_STAND_IN_AFXSTR_H
#define VANTOR_STAND_IN_AFXSTR_H
namespace ATL {
template <typename BaseType = char>
class ChTraitsCRT {
};
template <typename BaseType, class StringTraits>
class CStringT {
public:
    CStringT(const BaseType* text) : text_(text) {}
    CStringT(const CStringT& other) : text_(other.text_) {}
    ~CStringT() {}

private:
    const BaseType* text_;
};
} // namespace ATL
template <typename BaseType = char, class StringIterator = ATL::ChTraitsCRT<BaseType>>
class StrTraitMFC_DLL : public StringIterator {
};
typedef ATL::CStringT<wchar_t, StrTraitMFC_DLL<wchar_t>> CStringW;
typedef CStringW CString;
#endif
