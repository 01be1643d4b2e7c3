// window.ipc over the WebKit script message handler that the host registers as "shellIpc". The
// handler is taken now, before any page script runs: the messages carry the invoke key, so a page
// that later replaces window.webkit must not receive them.
;(function () {
  const handlers = window.webkit && window.webkit.messageHandlers
  const handler = handlers && handlers.shellIpc
  const post =
    handler && typeof handler.postMessage === 'function' ? handler.postMessage.bind(handler) : null
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => {
        if (!post) throw new TypeError('this document has no message channel to the shell')
        post(message)
      }
    })
  })
})()
