// window.ipc over the WebKit script message handler that the host registers as "shellIpc".
// A script message does not say which document sent it, and every frame of every origin can
// post to the handler. So each message goes out prefixed with the web view's token, which only
// the top document's copy of this script holds, and the sending document's address; the host
// drops any message without the token. The handler and its postMessage are taken now, before
// the page's scripts run, and kept in this closure: anything hung on the engine's objects under
// window.webkit is lost when a garbage collection drops their wrappers, and then the messages
// would go out bare and be dropped.
;(function () {
  const token = __TEMPLATE_message_token__
  const handler = window.webkit.messageHandlers.shellIpc
  const send = handler.postMessage
  const apply = Reflect.apply
  const location = window.location
  const toText = String
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => apply(send, handler, [token + location.href + '\n' + toText(message)])
    })
  })
})()
