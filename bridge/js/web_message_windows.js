// window.ipc over the web view's message channel.
;(function () {
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => window.chrome.webview.postMessage(message)
    })
  })
})()
