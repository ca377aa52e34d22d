/* The names a host built with Microsoft's compiler binds on x86-64, and how
 * the by-value string argument passes there: the address of the callee's copy. */
#define NAME_BATCH_SET "?BatchSetReadRegCfg@@YAHHHHPEAGPEAH@Z"
#define NAME_BATCH_READ "?BatchReadReg@@YAHHHPEAH@Z"
#define NAME_CHECK_DATA "?CheckData@@YAHPEAE0@Z"
#define NAME_ROW_ASSIGN "??4SOCKET_DATA@@QEAAAEAU0@AEBU0@@Z"
#define NAME_FILE_WRITELINE                                                                                            \
    "?FileWriteline@@YAHAEAV?$CStringT@_WV?$StrTraitMFC_DLL@_WV?$ChTraitsCRT@_W@ATL@@@@@ATL@@0@Z"
#define NAME_WRITE_MULTI "?WriteMultiData@@YAXV?$CStringT@_WV?$StrTraitMFC_DLL@_WV?$ChTraitsCRT@_W@ATL@@@@@ATL@@PEAEH@Z"
#define NAME_VORN_SET "?VORN_Set_Batch_Reg_Info@@YAHPEAUBatchRegInfo@@HH@Z"
#define MEMBER_CALL
typedef wchar_t** StringArgument;
#define STRING_ARGUMENT(copy) (&(copy))
