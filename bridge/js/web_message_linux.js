// window.ipc over the WebKit script message handler that the host registers as "shellIpc".
;(function () {
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => window.webkit.messageHandlers.shellIpc.postMessage(message)
    })
  })
})()
