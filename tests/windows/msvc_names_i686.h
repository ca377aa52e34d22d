/* The names a host built with Microsoft's compiler binds on i686, and how
 * the by-value string argument passes there: the copy itself. */
#define NAME_BATCH_SET "?BatchSetReadRegCfg@@YAHHHHPAGPAH@Z"
#define NAME_BATCH_READ "?BatchReadReg@@YAHHHPAH@Z"
#define NAME_CHECK_DATA "?CheckData@@YAHPAE0@Z"
#define NAME_ROW_ASSIGN "??4SOCKET_DATA@@QAEAAU0@ABU0@@Z"
#define NAME_FILE_WRITELINE "?FileWriteline@@YAHAAV?$CStringT@_WV?$StrTraitMFC_DLL@_WV?$ChTraitsCRT@_W@ATL@@@@@ATL@@0@Z"
#define NAME_WRITE_MULTI "?WriteMultiData@@YAXV?$CStringT@_WV?$StrTraitMFC_DLL@_WV?$ChTraitsCRT@_W@ATL@@@@@ATL@@PAEH@Z"
#define NAME_VORN_SET "?VORN_Set_Batch_Reg_Info@@YAHPAUBatchRegInfo@@HH@Z"
#define MEMBER_CALL __attribute__((thiscall))
typedef wchar_t* StringArgument;
#define STRING_ARGUMENT(copy) (copy)
