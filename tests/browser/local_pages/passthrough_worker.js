// A service worker that passes every request of the pages it controls on to the network, and
// tells a page that asks which requests it saw and whether they carried the invoke key's header.
const seen = [];
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  seen.push({ url: event.request.url, key: event.request.headers.has('shell-invoke-key') });
  event.respondWith(fetch(event.request));
});
self.addEventListener('message', (event) => event.source.postMessage(seen));
