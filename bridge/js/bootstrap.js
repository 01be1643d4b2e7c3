// Runs first in every document: marks the page as hosted by the shell and creates the internals
// object that every later bridge script extends. An object already present is kept and extended.
;(function () {
  Object.defineProperty(window, 'isShell', { value: true })
  if (!('__SHELL_INTERNALS__' in window)) {
    Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } })
  }
})()
