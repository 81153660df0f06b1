; The Windows installer: qinghe-setup.exe puts the programs in Program Files, with a Start-menu
; entry for the window, an uninstaller and an entry in the list of installed programs. Its pages:
; welcome, folder, progress, and the end with a box to start the window; the uninstaller's:
; confirmation and progress, with a question whether the user's settings go too.
;   makensis -DVERSION=1.0 -DFILE_VERSION=1.0.0.0 -DPUBLISHER=青禾 -DICON=path\qinghe.ico
;            -DWINDOW_EXE=path\qinghe.exe -DCLI_EXE=path\qinghe-cli.exe -DREADME=path\README.md
;            [-DHOME_PAGE=https://...] -DOUTFILE=qinghe-setup.exe qinghe.nsi
; Silent: qinghe-setup.exe /S [/D=C:\folder]   and   uninstall.exe /S (which keeps the settings)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; Drawn sharp at any scale rather than enlarged by the system.
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define PRODUCT "青禾·文件编码转换器"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qinghe"
!define SETTINGS "程序配置.ini"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\qinghe"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
; Under the buttons, in place of the packager's name.
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Paths are from this folder, where makensis works.
!define MUI_WELCOMEFINISHPAGE_BITMAP "windows/wizard.bmp"
!define MUI_ABORTWARNING
; What is installed, rather than the general advice to close other programs first.
!define MUI_WELCOMEPAGE_TITLE "欢迎安装${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "此程序将把${PRODUCT} ${VERSION} 安装到本机。$\r$\n$\r$\n它批量转换文本文件的编码和繁简体，有窗口程序和命令行程序 qinghe-cli。$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "运行青禾"
!define MUI_FINISHPAGE_RUN_FUNCTION RunWindow

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; What the file's properties show of qinghe-setup.exe.
VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
; No copyright line: the product names no holder yet.
!pragma warning disable 9100

Function .onInit
    SetRegView 64
FunctionEnd

; The installer runs as administrator; a window it started itself would too, and so take no
; files dropped from the user's Explorer and keep the administrator's settings. Explorer, asked
; to open the program, hands it to the running desktop shell, which starts it as the signed-in
; user.
Function RunWindow
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\qinghe.exe"'
FunctionEnd

Section "qinghe"
    SetOutPath "$INSTDIR"
    File "/oname=qinghe.exe" "${WINDOW_EXE}"
    File "/oname=qinghe-cli.exe" "${CLI_EXE}"
    ; The page the window's tiles open.
    File "/oname=README.md" "${README}"
    ; For all users, as the programs are.
    SetShellVarContext all
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\qinghe.exe" "" "$INSTDIR\qinghe.exe" 0
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qinghe.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
!ifdef HOME_PAGE
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
!endif
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as the list of installed programs shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\qinghe.exe"
    Delete "$INSTDIR\qinghe-cli.exe"
    Delete "$INSTDIR\README.md"
    ; The settings of a copy whose folder could be written: they go with the folder.
    Delete "$INSTDIR\${SETTINGS}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ; The settings in %APPDATA% (where the window keeps them when its folder cannot be written)
    ; are those of the user this uninstaller runs as; removed only when that user says so, kept
    ; by a silent uninstall.
    SetShellVarContext current
    IfFileExists "$APPDATA\qinghe\${SETTINGS}" 0 settings_kept
    MessageBox MB_YESNO|MB_ICONQUESTION \
        "是否同时删除您的设置（${SETTINGS}）？$\r$\n$\r$\n位于：$APPDATA\qinghe" /SD IDNO IDNO settings_kept
    Delete "$APPDATA\qinghe\${SETTINGS}"
    RMDir "$APPDATA\qinghe"
settings_kept:
SectionEnd
