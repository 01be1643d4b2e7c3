// window.ipc over the web view's message channel. The channel's postMessage is taken now, before
// any page script runs: the messages carry the invoke key, so a page that later replaces
// window.chrome.webview must not receive them.
;(function () {
  const channel = window.chrome && window.chrome.webview
  const post =
    channel && typeof channel.postMessage === 'function' ? channel.postMessage.bind(channel) : null
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => {
        if (!post) throw new TypeError('this document has no message channel to the shell')
        post(message)
      }
    })
  })
})()
