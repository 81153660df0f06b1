; The Windows installer: qinghe-setup.exe puts the programs in Program Files, with a Start-menu
; entry for the window, an uninstaller and an entry in the list of installed programs.
;   makensis -DVERSION=1.0 -DWINDOW_EXE=path\qinghe.exe -DCLI_EXE=path\qinghe-cli.exe
;            -DREADME=path\README.md -DOUTFILE=qinghe-setup.exe qinghe.nsi
; Silent: qinghe-setup.exe /S [/D=C:\folder]   and   uninstall.exe /S
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include x64.nsh

!define PRODUCT "青禾·文件编码转换器"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qinghe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\qinghe"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    SetRegView 64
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
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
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
    ; The settings of a copy whose folder could be written (otherwise they are in %APPDATA%).
    Delete "$INSTDIR\程序配置.ini"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
