; The Windows setup program of Tessary. Built by tools/package-windows.sh, which passes:
;   VERSION       "0.1.0"
;   IDENTIFIER    the application identifier; names the Uninstall key and the profile folder
;   EXE           the tessary.exe to install (already checked for its installer-kind marker)
;   ICON          icons/icon.ico
;   RUNTIME_URL   the web view runtime's download page (the one the program's own dialog links)
;   OUTFILE       where the setup program is written
;   BOOTSTRAPPER  optional: the runtime's bootstrapper, embedded and offered when given
;
; Per-user: no elevation, the program under the user's local programs folder, the Uninstall
; entry under HKCU. The profile folder (%LOCALAPPDATA%\IDENTIFIER) belongs to the user and is only
; removed when the uninstaller's box for it is ticked.

; A 64-bit setup program for a 64-bit program: it runs where Tessary runs.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

!define PRODUCT "Tessary"
!define PUBLISHER "tessary"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The class of the program's top-level windows: how a running copy is found and asked to close.
!define WINDOW_CLASS "TessaryWindow"
; The runtime registrations the program's loader reads (stable, beta, dev, canary, internal).
!define RUNTIME_MIN_VERSION "86.0.616.0"
!define RUNTIME_CLIENT_DLL "EBWebView\x64\EmbeddedBrowserWebView.dll"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

Var RuntimeFound
Var RuntimeLink
!ifdef BOOTSTRAPPER
Var RuntimeInstallBox
Var RuntimeInstall
!endif

!insertmacro MUI_PAGE_WELCOME
PageEx custom
  Caption ": WebView2 Runtime"
  PageCallbacks RuntimePageCreate RuntimePageLeave
PageExEnd
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryPageShow
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tessary.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.OptionsPageShow
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Tessary Labs"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

; The pages where a choice is made say so in the window title, as the runtime page does (the
; title is set again on every page change, so it lasts for this page only).
Function DirectoryPageShow
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^Name) Setup: Installation Folder"
FunctionEnd

Function un.OptionsPageShow
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^Name) Uninstall: Options"
FunctionEnd

; --- The web view runtime ----------------------------------------------------------------------

; One registration: the value EBWebView of the channel's ClientState key names the runtime's
; version folder; it counts when its version is not below the floor and the client library is
; there, as the program's loader requires.
!macro CheckRuntimeRegistration ROOT GUID
  ${If} $RuntimeFound != 1
    ClearErrors
    ReadRegStr $R1 ${ROOT} "Software\Microsoft\EdgeUpdate\ClientState\${GUID}" "EBWebView"
    ${IfNot} ${Errors}
    ${AndIf} $R1 != ""
      ${GetFileName} "$R1" $R2
      ${VersionCompare} "$R2" "${RUNTIME_MIN_VERSION}" $R3
      ${If} $R3 != 2
      ${AndIf} ${FileExists} "$R1\${RUNTIME_CLIENT_DLL}"
        StrCpy $RuntimeFound 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

!macro CheckRuntimeChannel GUID
  !insertmacro CheckRuntimeRegistration HKLM "${GUID}"
  !insertmacro CheckRuntimeRegistration HKCU "${GUID}"
!macroend

; Sets $RuntimeFound to 1 when the program will find a runtime: the folder named by the loader's
; environment variable (relative to the program's folder), else the channels in the loader's
; order, each under the 32-bit view of HKLM, then HKCU.
Function FindRuntime
  Push $R1
  Push $R2
  Push $R3
  StrCpy $RuntimeFound 0
  ReadEnvStr $R1 "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"
  ${If} $R1 != ""
    StrCpy $R2 $R1 1 1
    StrCpy $R3 $R1 1
    ${If} $R2 != ":"
    ${AndIf} $R3 != "\"
      StrCpy $R1 "$INSTDIR\$R1"
    ${EndIf}
    ${If} ${FileExists} "$R1\${RUNTIME_CLIENT_DLL}"
      StrCpy $RuntimeFound 1
    ${EndIf}
  ${Else}
    SetRegView 32
    !insertmacro CheckRuntimeChannel "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
    !insertmacro CheckRuntimeChannel "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"
    !insertmacro CheckRuntimeChannel "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"
    !insertmacro CheckRuntimeChannel "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"
    !insertmacro CheckRuntimeChannel "{BE59E8FD-089A-411B-A3B0-051D9E417818}"
    SetRegView default
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd

Function OpenRuntimeLink
  Pop $0
  ExecShell "open" "${RUNTIME_URL}"
FunctionEnd

; Shown only when no runtime is found: the program would start to an error dialog without one.
Function RuntimePageCreate
  ${If} $RuntimeFound == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "WebView2 Runtime" \
    "${PRODUCT} needs the Microsoft Edge WebView2 Runtime."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 24u "The Microsoft Edge WebView2 Runtime was not found on this \
computer. ${PRODUCT} shows its window with it and does not start without it."
  Pop $0
!ifdef BOOTSTRAPPER
  ${NSD_CreateCheckbox} 0 32u 100% 12u "&Install the WebView2 Runtime now (needs an Internet connection)"
  Pop $RuntimeInstallBox
  ${If} $RuntimeInstall == 1
    ${NSD_Check} $RuntimeInstallBox
  ${EndIf}
  !define LINK_LABEL_Y 52u
  !define LINK_Y 64u
  !define NOTE_Y 84u
  ${NSD_CreateLabel} 0 ${LINK_LABEL_Y} 100% 12u "Or download it from Microsoft:"
!else
  !define LINK_LABEL_Y 32u
  !define LINK_Y 44u
  !define NOTE_Y 64u
  ${NSD_CreateLabel} 0 ${LINK_LABEL_Y} 100% 12u "Download and install it from Microsoft:"
!endif
  Pop $0
  ; The trailing space keeps the last character clear of the control's edge.
  ${NSD_CreateLink} 0 ${LINK_Y} 100% 12u "${RUNTIME_URL} "
  Pop $RuntimeLink
  SetCtlColors $RuntimeLink 0000FF transparent
  ${NSD_OnClick} $RuntimeLink OpenRuntimeLink
  ${NSD_CreateLabel} 0 ${NOTE_Y} 100% 24u "You can install ${PRODUCT} now and the runtime afterwards."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function RuntimePageLeave
!ifdef BOOTSTRAPPER
  ${NSD_GetState} $RuntimeInstallBox $RuntimeInstall
!endif
FunctionEnd

; --- The taskbar identity of the shortcuts -------------------------------------------------------

; The program sets this Application User Model ID for its process (the application identifier);
; a shortcut that carries the same one as its System.AppUserModel.ID property pins and groups
; with the program's windows, whatever folder this install put the program in.
!define APP_USER_MODEL_ID "${IDENTIFIER}"
!define CLSID_SHELL_LINK "{00021401-0000-0000-C000-000000000046}"
!define IID_PERSIST_FILE "{0000010B-0000-0000-C000-000000000046}"
!define IID_PROPERTY_STORE "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"
!define PKEY_APP_USER_MODEL_ID "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"
!define VT_LPWSTR 31

; Call with the shortcut's path on the stack. Through the system's shell link object: load the
; file, set the property (a PROPERTYKEY, then a PROPVARIANT of type VT_LPWSTR: vt, three
; reserved words, the string's address), commit and save. A failure leaves the shortcut as it
; is, with one line in the details.
Function SetShortcutAppUserModelId
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $2 0
  StrCpy $3 0
  System::Call 'ole32::CoCreateInstance(g "${CLSID_SHELL_LINK}", p 0, i 1, g "${IID_PERSIST_FILE}", *p .r2) i .r1'
  ${If} $1 = 0
    System::Call '$2->5(w r0, i 2) i .r1'  ; IPersistFile::Load(path, STGM_READWRITE)
  ${EndIf}
  ${If} $1 = 0
    System::Call '$2->0(g "${IID_PROPERTY_STORE}", *p .r3) i .r1'
  ${EndIf}
  ${If} $1 = 0
    System::Call '*(&g16 "${PKEY_APP_USER_MODEL_ID}", &i4 5) p .r4'
    System::Call '*(&w129 "${APP_USER_MODEL_ID}") p .r6'
    System::Call '*(&i2 ${VT_LPWSTR}, &i2 0, &i2 0, &i2 0, p r6, p 0) p .r5'
    System::Call '$3->6(p r4, p r5) i .r1'  ; IPropertyStore::SetValue
    ${If} $1 = 0
      System::Call '$3->7() i .r1'  ; IPropertyStore::Commit
    ${EndIf}
    System::Free $5
    System::Free $6
    System::Free $4
  ${EndIf}
  ${If} $1 = 0
    System::Call '$2->6(p 0, i 1) i .r1'  ; IPersistFile::Save(the loaded file, remember)
  ${EndIf}
  ${If} $3 P<> 0
    System::Call '$3->2()'
  ${EndIf}
  ${If} $2 P<> 0
    System::Call '$2->2()'
  ${EndIf}
  ${If} $1 <> 0
    IntFmt $1 "0x%08X" $1
    DetailPrint "The shortcut $0 keeps no taskbar identity (error $1)"
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; --- A running copy -----------------------------------------------------------------------------

; Asks every window of a running Tessary to close (the way its close button does) and waits for
; them to go; when one stays, the user is told to close it. Setup stops rather than fail on a
; locked file. Silent runs close without asking and stop with status 2 when one stays open.
!macro CLOSE_RUNNING un
Function ${un}CloseRunning
  FindWindow $0 "${WINDOW_CLASS}"
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCT} is running. Setup will close it to continue." \
    /SD IDOK IDOK close_running
  SetErrorLevel 2
  Quit
  close_running:
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 == 0
      ; The window goes before the process: give it a moment to let go of its files.
      Sleep 1000
      Return
    ${EndIf}
    ${If} $1 == 0
      DetailPrint "Closing ${PRODUCT}..."
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 250
    IntOp $1 $1 + 1
    ${If} $1 >= 40
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is still running. Close it, then press Retry." \
        /SD IDCANCEL IDRETRY retry_close
      DetailPrint "${PRODUCT} is still running."
      SetErrorLevel 2
      Quit
      retry_close:
      StrCpy $1 0
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; --- Install ------------------------------------------------------------------------------------

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs a 64-bit version of Windows." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; Installing over a newer version is allowed, but not by accident.
  ReadRegStr $0 HKCU "${UNINST_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_YESNO|MB_ICONQUESTION "${PRODUCT} $0 is installed, which is newer than this \
version (${VERSION}). Replace it with ${VERSION}?" /SD IDYES IDYES +3
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  Call FindRuntime
!ifdef BOOTSTRAPPER
  StrCpy $RuntimeInstall 1
!endif
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call CloseRunning

  ; An earlier install in another folder is removed first (its profile folder stays), so one
  ; program and one Uninstall entry remain.
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Removing the earlier installation in $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=tessary.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tessary.exe" "" "$INSTDIR\tessary.exe" 0
  Push "$SMPROGRAMS\${PRODUCT}.lnk"
  Call SetShortcutAppUserModelId

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$\"$INSTDIR\tessary.exe$\",0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\tessary.exe" "" "$INSTDIR\tessary.exe" 0
  Push "$DESKTOP\${PRODUCT}.lnk"
  Call SetShortcutAppUserModelId
SectionEnd

!ifdef BOOTSTRAPPER
Section "-WebView2 Runtime" SecRuntime
  ${If} $RuntimeFound != 1
  ${AndIf} $RuntimeInstall == 1
    DetailPrint "Installing the Microsoft Edge WebView2 Runtime..."
    InitPluginsDir
    File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER}"
    ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $0
    ${If} $0 != 0
      DetailPrint "The WebView2 Runtime setup ended with status $0."
    ${EndIf}
  ${EndIf}
SectionEnd
!endif

; --- Uninstall ----------------------------------------------------------------------------------

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  Call un.CloseRunning
  Delete "$INSTDIR\tessary.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only the files this setup made: a folder the user chose may hold other files.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

Section /o "un.Delete ${PRODUCT}'s data (sign-in, cookies, cache)" UnSecProfile
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd
