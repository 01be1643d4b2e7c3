const osName = __TEMPLATE_os_name__

function isDevtoolsHotkey(event) {
  return osName === 'macos'
    ? event.metaKey && event.altKey && event.code === 'KeyI'
    : event.ctrlKey && event.shiftKey && event.code === 'KeyI'
}

function installDevtoolsHotkey() {
  document.addEventListener('keydown', (event) => {
    if (isDevtoolsHotkey(event)) {
      window.__SHELL_INTERNALS__.invoke('plugin:webview|internal_toggle_devtools')
    }
  })
}

if (document.readyState === 'complete' || document.readyState === 'interactive') {
  installDevtoolsHotkey()
} else {
  window.addEventListener('DOMContentLoaded', installDevtoolsHotkey, true)
}
