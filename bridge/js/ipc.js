;(function () {
  // Only the brownfield pattern exists in this shell: messages go straight to postMessage.
  const isolationOrigin = __TEMPLATE_isolation_origin__
  const pattern = window.__SHELL_INTERNALS__.__SHELL_PATTERN__.pattern
  Object.defineProperty(window.__SHELL_INTERNALS__, 'ipc', {
    value: Object.freeze(function ipc(message) {
      if (pattern !== 'brownfield') {
        throw new Error(`unsupported bridge pattern ${pattern} ${isolationOrigin}`)
      }
      window.__SHELL_INTERNALS__.postMessage(message)
    })
  })
})()
