// TallowBrook service worker. Static files come from the cache first; application pages are never
// cached (one account's page must never be shown to another from the cache). Inspection and
// maintenance photo uploads made while offline are queued in IndexedDB and replayed later.
'use strict';

const VERSION = '{{VERSION}}';
const STATIC_CACHE = 'tb-static-' + VERSION;
const RUNTIME_CACHE = 'tb-runtime-' + VERSION;
const APP_SHELL = ['/static/manifest.json', '/static/logo.png'];

const QUEUE_DB = 'tb-sw-queue';
const QUEUE_STORE = 'q';
const SYNC_TAG = 'tb-replay';
const MAX_RETRIES = 5;
// Capture uploads that may be made on site without a connection.
const QUEUED_POSTS = [/\/app\/inspections\/[^/]+\/(items|photo)/, /\/app\/maintenance\/[^/]+\/photo/];

const OFFLINE_TEXTS = {
  en: ['Could not connect', 'Please check your internet connection and try again.', 'Back to home'],
  zh: ['无法连接', '请检查您的网络连接并重试。', '返回首页'],
  mi: ['Kāore e taea te hono', 'Tūāhuatia tō hononga ipurangi ka ngana anō.', 'Hoki ki te kāinga'],
};

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(STATIC_CACHE)
      .then((cache) => cache.addAll(APP_SHELL))
      .catch(() => {}) // offline while installing: the shell is fetched later
      .then(() => self.skipWaiting())
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((n) => n !== STATIC_CACHE && n !== RUNTIME_CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim())
  );
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;

  // An inspection page's automatic save keeps its own queue, shown in the page and holding back
  // completion: it must see the failure, not a queued answer that reads as saved.
  if (req.method === 'POST' && !req.headers.has('X-Auto-Save') && QUEUED_POSTS.some((re) => re.test(url.pathname))) {
    event.respondWith(sendOrQueue(req));
    return;
  }
  if (req.method !== 'GET') return;

  if (url.pathname.startsWith('/static/')) {
    event.respondWith(cacheFirst(req));
    return;
  }
  if (url.pathname.startsWith('/app/') || req.mode === 'navigate') {
    event.respondWith(fetch(req).catch(() => {
      if (url.pathname.startsWith('/app/') || url.pathname === '/app') {
        return Response.redirect(new URL('/login', self.location.origin).href, 302);
      }
      return offlinePage();
    }));
  }
});

self.addEventListener('sync', (event) => {
  if (event.tag === SYNC_TAG) event.waitUntil(replay());
});

self.addEventListener('message', (event) => {
  const data = event.data || {};
  if (data.type === 'replay') event.waitUntil(replay());
  else if (data.type === 'queue-len?') event.waitUntil(notifyQueueLength());
});

async function cacheFirst(req) {
  const hit = await caches.match(req);
  if (hit) return hit;
  const res = await fetch(req);
  if (res.ok) {
    const copy = res.clone();
    caches.open(STATIC_CACHE).then((cache) => cache.put(req, copy)).catch(() => {});
  }
  return res;
}

async function sendOrQueue(req) {
  const copy = req.clone();
  try {
    return await fetch(req);
  } catch (err) {
    await enqueue({
      url: copy.url,
      method: 'POST',
      headers: Array.from(copy.headers.entries()),
      body: await copy.blob(),
      ts: Date.now(),
    });
    if (self.registration.sync) {
      try { await self.registration.sync.register(SYNC_TAG); } catch (e) { /* replay on the next page message */ }
    }
    return new Response(JSON.stringify({ queued: true }), {
      status: 202,
      headers: { 'Content-Type': 'application/json' },
    });
  }
}

function offlinePage() {
  const lang = (self.navigator && self.navigator.language || 'en').toLowerCase();
  const key = lang.startsWith('zh') ? 'zh' : lang.startsWith('mi') ? 'mi' : 'en';
  const [heading, sentence, link] = OFFLINE_TEXTS[key];
  const html = '<!doctype html><html lang="' + key + '"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1"><title>' + heading + '</title>' +
    '<style>body{font-family:system-ui,sans-serif;background:#f9fafb;color:#111827;display:flex;' +
    'align-items:center;justify-content:center;min-height:100vh;margin:0}main{text-align:center;padding:2rem}' +
    'a{color:#4f46e5}</style></head><body><main><h1>' + heading + '</h1><p>' + sentence + '</p>' +
    '<p><a href="/">' + link + '</a></p></main></body></html>';
  return new Response(html, { status: 503, headers: { 'Content-Type': 'text/html;charset=utf-8' } });
}

// ---- the offline queue ----

function openQueue() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(QUEUE_DB, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(QUEUE_STORE, { keyPath: 'id', autoIncrement: true });
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
}

function withStore(db, mode, fn) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(QUEUE_STORE, mode);
    const request = fn(tx.objectStore(QUEUE_STORE));
    tx.oncomplete = () => resolve(request ? request.result : undefined);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

async function enqueue(record) {
  const db = await openQueue();
  await withStore(db, 'readwrite', (s) => s.add(record));
}

async function notifyQueueLength(db) {
  db = db || await openQueue();
  const count = await withStore(db, 'readonly', (s) => s.count());
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  for (const page of pages) page.postMessage({ type: 'tb-queue-len', count: count });
}

// Re-sends queued requests in arrival order. A success or a redirect removes a record; any other
// answer counts a retry, and the fifth removes it. A network failure ends the walk.
async function replay() {
  const db = await openQueue();
  const records = await withStore(db, 'readonly', (s) => s.getAll());
  for (const rec of records) {
    let res;
    try {
      res = await fetch(rec.url, {
        method: rec.method,
        headers: rec.headers,
        body: rec.body,
        credentials: 'same-origin',
        redirect: 'manual',
      });
    } catch (err) {
      break;
    }
    const redirected = res.type === 'opaqueredirect' || res.status === 302 || res.status === 303;
    if (res.ok || redirected) {
      await withStore(db, 'readwrite', (s) => s.delete(rec.id));
      await notifyQueueLength(db);
      continue;
    }
    rec.retries = (rec.retries || 0) + 1;
    if (rec.retries >= MAX_RETRIES) {
      await withStore(db, 'readwrite', (s) => s.delete(rec.id));
      await notifyQueueLength(db);
    } else {
      await withStore(db, 'readwrite', (s) => s.put(rec));
    }
  }
  await notifyQueueLength(db);
}
