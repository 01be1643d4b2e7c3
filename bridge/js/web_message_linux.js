// window.ipc over the WebKit script message handler that the host registers as "shellIpc".
// A script message does not say which document sent it, and every frame of every origin can
// post to the handler. So each message goes out prefixed with the web view's token, which only
// the top document's copy of this script holds, and the sending document's address; the host
// drops any message without the token. The handler and its postMessage are taken now, before
// the page's scripts run, and kept in this closure: the messages carry the invoke key, so a page
// that later replaces window.webkit must not receive them, and anything hung on the engine's
// objects under window.webkit is lost when a garbage collection drops their wrappers.
;(function () {
  const token = __TEMPLATE_message_token__
  const handlers = window.webkit && window.webkit.messageHandlers
  const handler = handlers && handlers.shellIpc
  const send = handler && typeof handler.postMessage === 'function' ? handler.postMessage : null
  const apply = Reflect.apply
  const location = window.location
  const toText = String
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => {
        if (!send) throw new TypeError('this document has no message channel to the shell')
        apply(send, handler, [token + location.href + '\n' + toText(message)])
      }
    })
  })
})()
