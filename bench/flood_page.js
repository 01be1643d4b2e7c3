// The page side of the flood benchmarks (bench/gtk/flood_bench.py, bench/browser/flood_bench.mjs):
// a remote page times a cheap call (a refused plugin:window|title) every 50 ms, 3 s quiet and then
// for `seconds` while it sends one kind of hostile input ten times a second, without waiting for
// any answer. Answers the round trips of both phases; `started` runs as the flood begins. For the
// refused message calls the page blocks the ipc scheme first, so its calls (the cheap one too) go
// by the message channel.
async function floodInPage(kind, seconds, started) {
  const I = window.__SHELL_INTERNALS__
  const big = (n) => '[' + '{},'.repeat(Math.floor((n - 2) / 3)) + '{}]'
  const text4 = big(4 * 1024 * 1024 - 200)
  const mib1 = new Uint8Array(1024 * 1024)
  const ipcUrl = I.convertFileSrc('plugin:window|title', 'ipc')
  const hostile = () => {
    switch (kind) {
      case 'wrongKey':
        fetch(ipcUrl, {
          method: 'POST',
          body: mib1,
          headers: {
            'Content-Type': 'application/octet-stream',
            'Shell-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA',
            'Shell-Callback': '1',
            'Shell-Error': '2'
          }
        }).catch(() => {})
        break
      case 'refused':
        I.invoke('plugin:window|title', JSON.parse(text4)).catch(() => {})
        break
      case 'keyless':
        window.ipc.postMessage(
          '{"cmd":"plugin:window|title","callback":1,"error":2,"payload":' + text4 + '}'
        )
        break
      case 'refusedMessage':
        I.invoke('plugin:window|title', JSON.parse(text4)).catch(() => {})
        break
    }
  }
  const sample = async (ms) => {
    const times = []
    const end = performance.now() + ms
    while (performance.now() < end) {
      const t = performance.now()
      await I.invoke('plugin:window|title').catch(() => {})
      times.push(performance.now() - t)
      await new Promise((resolve) => setTimeout(resolve, 50))
    }
    return times
  }
  if (kind === 'refusedMessage') {
    // A policy that blocks the ipc scheme: the bridge, the key with it, takes the message channel.
    const policy = document.createElement('meta')
    policy.httpEquiv = 'Content-Security-Policy'
    policy.content = "connect-src 'self'"
    document.head.append(policy)
  }
  const quiet = await sample(3000)
  if (started) await started()
  let flooding = true
  ;(async () => {
    while (flooding) {
      hostile()
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
  })()
  const busy = await sample(seconds * 1000)
  flooding = false
  return { quiet, busy }
}
