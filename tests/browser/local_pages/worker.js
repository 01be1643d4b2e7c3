// A service worker of the local page. Asked by a page, it fetches what the page names and
// answers with what came back: a worker's requests go through the web view runtime apart from
// any page.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('message', (event) => {
  const fetchAll = event.data.requests.map(async ({ url, init }) => {
    try {
      const response = await fetch(url, init);
      return { status: response.status, text: (await response.text()).slice(0, 300) };
    } catch (error) {
      return { error: String(error) };
    }
  });
  event.waitUntil(Promise.all(fetchAll).then((results) => event.source.postMessage(results)));
});
