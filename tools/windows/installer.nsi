; The Windows setup, made by build.sh with makensis from the zip's own files:
;   makensis -DVERSION=1.6 -DVIVERSION=1.6.0.0 -DSTAGE=<the zip's folder>
;            -DFILES=<installer-files.nsh> -DOUTFILE=<setup.exe>
;            [-DSIGN_COMMAND=<a command that signs the file named by %1>]
;
; Per user, without administrator rights, into a folder the user can write:
;   <folder>\Uninstall.exe
;   <folder>\PrinterProgram\     the program and the shop's data beside it
; The program sits one level down because an update swaps the folder it runs
; from for the top folder's PrinterProgram: the shortcuts, the Run key, the
; firewall rule and the uninstall entry all name PrinterProgram, which keeps
; its name across every update, and the uninstaller outside it is never
; touched by one.
;
; Silent use, for shops that deploy by script:
;   setup.exe /S [/NODESKTOP] [/NOAUTOSTART] [/NOFIREWALL] [/D=<folder>]
;   Uninstall.exe /S [/REMOVEDATA]
; (/D= comes last and is not quoted, even with blanks in it.) A silent
; uninstall keeps the shop's data unless /REMOVEDATA is given; a silent
; install over a running program ends it first.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include ${FILES}

!define PRODUCT Corvanta
!define PROGRAM_FOLDER PrinterProgram
!define PROGRAM Corvanta.exe
!define UNINSTALLER Uninstall.exe
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE Corvanta
!define FIREWALL_RULE Corvanta
; The program's single-instance mutex.
!define INSTANCE_MUTEX name

!ifdef SIGN_COMMAND
  !finalize '${SIGN_COMMAND}' = 0
  !uninstfinalize '${SIGN_COMMAND}' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINST_KEY}" InstallLocation
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion ${VIVERSION}
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "${PRODUCT} ${VERSION} setup"
VIAddVersionKey CompanyName "${PRODUCT}"
VIAddVersionKey LegalCopyright "${PRODUCT}"

!define MUI_ICON "${STAGE}/wx.ico"
!define MUI_UNICON "${STAGE}/wx.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "Software\${PRODUCT}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first is taken when Windows speaks none of them.
!insertmacro MUI_LANGUAGE English
!insertmacro MUI_LANGUAGE SimpChinese
!insertmacro MUI_LANGUAGE Spanish
!insertmacro MUI_LANGUAGE PortugueseBR
!insertmacro MUI_RESERVEFILE_LANGDLL

!include /CHARSET=UTF8 installer-texts.nsh

Var Program  ; the program's folder, $INSTDIR\PrinterProgram

; ---- the running program -------------------------------------------------

!macro StopRunningProgram un
Function ${un}StopRunningProgram
  Push $0
  Push $1
  StrCpy $1 0
  again:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.r0'
    ${If} $0 P= 0
      Pop $1
      Pop $0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Silent}
      ${If} $1 > 10
        SetErrorLevel 2
        Quit
      ${EndIf}
      IntOp $1 $1 + 1
      nsExec::Exec '"$SYSDIR\taskkill.exe" /f /im ${PROGRAM}'
      Pop $0
      Sleep 1000
      Goto again
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" IDRETRY again
  Quit
FunctionEnd
!macroend
!insertmacro StopRunningProgram ""
!insertmacro StopRunningProgram "un."

; ---- the firewall ---------------------------------------------------------

; With administrator rights: the one inbound rule for this program, on
; private networks. Leaves netsh's status on the stack.
Function AddFirewallRule
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${FIREWALL_RULE}" program="$INSTDIR\${PROGRAM_FOLDER}\${PROGRAM}"'
  Pop $0
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\${PROGRAM_FOLDER}\${PROGRAM}" enable=yes profile=private'
FunctionEnd

; ---- what is installed ----------------------------------------------------

Section "$(SecProgram)" SecProgram
  SectionIn RO
  StrCpy $Program "$INSTDIR\${PROGRAM_FOLDER}"
  Call StopRunningProgram
  ; An older version's pages go first; the shop's data stays where it is.
  !insertmacro REMOVE_PROGRAM_FILES "$Program"
  SetOutPath "$Program"
  File /r "${STAGE}/*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetOutPath "$Program"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$Program\${PROGRAM}" "" "$Program\${PROGRAM}" 0

  WriteRegStr HKCU "${UNINST_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" Publisher "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" DisplayIcon "$Program\${PROGRAM}"
  WriteRegStr HKCU "${UNINST_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" NoModify 1
  WriteRegDWORD HKCU "${UNINST_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" EstimatedSize $0
SectionEnd

Section "$(SecDesktop)" SecDesktop
SectionEnd

Section "$(SecAutostart)" SecAutostart
SectionEnd

Section "$(SecFirewall)" SecFirewall
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    Call AddFirewallRule
    Pop $0
  ${ElseIfNot} ${Silent}
    ; The one step that needs administrator rights: this setup once more,
    ; elevated, for the rule alone.
    DetailPrint "$(FirewallAsking)"
    ExecShellWait "runas" "$EXEPATH" "/FIREWALLSTEP /D=$INSTDIR"
  ${EndIf}
  ; Reading the rules needs no rights: whether it is there now.
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall show rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 == 0
    WriteRegDWORD HKCU "${UNINST_KEY}" FirewallRule 1
  ${Else}
    DetailPrint "$(FirewallFailed)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(FirewallFailed)" /SD IDOK
  ${EndIf}
SectionEnd

; The boxes also undo themselves: unticked on a reinstall, they remove what
; the last installation made.
Section "-choices"
  ${If} ${SectionIsSelected} ${SecDesktop}
    SetOutPath "$Program"
    CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$Program\${PROGRAM}" "" "$Program\${PROGRAM}" 0
  ${Else}
    Delete "$DESKTOP\${PRODUCT}.lnk"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecAutostart}
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$Program\${PROGRAM}"'
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(DescDesktop)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "$(DescAutostart)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecFirewall} "$(DescFirewall)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function StartProgram
  SetOutPath "$Program"
  Exec '"$Program\${PROGRAM}"'
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/FIREWALLSTEP" $R1
  ${IfNot} ${Errors}
    ; The elevated step offered by the firewall box.
    SetSilent silent
    Call AddFirewallRule
    Pop $0
    SetErrorLevel $0
    Quit
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY

  ; A reinstall starts from the last one's choices.
  ReadRegStr $0 HKCU "${UNINST_KEY}" InstallLocation
  ${If} $0 != ""
    ReadRegStr $1 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $1 == ""
      !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
    ${IfNot} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
      !insertmacro UnselectSection ${SecDesktop}
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NODESKTOP" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOAUTOSTART" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOFIREWALL" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecFirewall}
  ${EndIf}
FunctionEnd

; ---- the uninstaller ------------------------------------------------------

Section "-un.program"
  StrCpy $Program "$INSTDIR\${PROGRAM_FOLDER}"
  Call un.StopRunningProgram
  ReadRegDWORD $0 HKCU "${UNINST_KEY}" FirewallRule
  ${If} $0 == 1
    StrCpy $1 'advfirewall firewall delete rule name="${FIREWALL_RULE}" program="$Program\${PROGRAM}"'
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
      nsExec::Exec '"$SYSDIR\netsh.exe" $1'
      Pop $0
    ${ElseIfNot} ${Silent}
      ExecShellWait "runas" "$SYSDIR\netsh.exe" '$1' SW_HIDE
    ${EndIf}
  ${EndIf}
  !insertmacro REMOVE_PROGRAM_FILES "$Program"
  ; What an update leaves behind: its archive, its marker, its folders. A
  ; previous version's folder with its marker still holds the shop's data
  ; (the program moves it over at its next start): it goes with the data only.
  Delete "$Program\test.zip"
  Delete "$Program\upgrade.from"
  RMDir /r "$INSTDIR\PrintTest"
  ${IfNot} ${FileExists} "$INSTDIR\PreviousProgram\upgrade.from"
    RMDir /r "$INSTDIR\PreviousProgram"
  ${EndIf}
  Delete "$INSTDIR\upgrade.bat"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  DeleteRegKey HKCU "Software\${PRODUCT}"
SectionEnd

Section /o "un.$(SecData)" SecData
  RMDir /r "$Program"
  RMDir /r "$INSTDIR\PreviousProgram"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecData} "$(DescData)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Section "-un.end"
  ; Only folders left empty go.
  RMDir "$Program\db"
  RMDir "$Program"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecData}
  ${EndIf}
FunctionEnd
