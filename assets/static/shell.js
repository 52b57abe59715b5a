// Application shell, end of body: install banner; bug report, toasts, inactivity sign-out,
// sidebar drawer and notification panel; service worker with the offline-queue badge; smart
// back links. Functions are globals because the shell's markup and other pages call them.

// ---- install banner ----
(function () {
  try {
    if (window.matchMedia && window.matchMedia('(display-mode: standalone)').matches) return;
    if (localStorage.getItem('tb_pwa_install_dismissed')) return;
    var visits = (parseInt(localStorage.getItem('tb_pwa_visits'), 10) || 0) + 1;
    localStorage.setItem('tb_pwa_visits', String(visits));
    if (visits < 2) return;
  } catch (e) { return; }
  var banner = document.getElementById('pwa-install-banner');
  if (!banner) return;
  var text = document.getElementById('pwa-install-text');
  var action = document.getElementById('pwa-install-action');
  var dismissed = function () {
    try { localStorage.setItem('tb_pwa_install_dismissed', '1'); } catch (e) {}
    banner.classList.add('hidden');
  };
  var dismiss = document.getElementById('pwa-install-dismiss');
  if (dismiss) dismiss.addEventListener('click', dismissed);
  var prompt = null;
  window.addEventListener('beforeinstallprompt', function (e) {
    e.preventDefault();
    prompt = e;
    text.textContent = banner.dataset.i18nAndroidPrompt || '';
    action.textContent = banner.dataset.i18nInstall || 'Install';
    action.classList.remove('hidden');
    banner.classList.remove('hidden');
  });
  action.addEventListener('click', function () {
    if (!prompt) return;
    prompt.prompt();
    prompt.userChoice.then(dismissed, dismissed);
  });
  var ua = navigator.userAgent;
  var iOS = /iPad|iPhone|iPod/.test(ua) && !window.MSStream;
  var safari = /^((?!chrome|android|crios|fxios).)*safari/i.test(ua);
  if (iOS && safari) {
    setTimeout(function () {
      if (!banner.classList.contains('hidden')) return;
      text.textContent = banner.dataset.i18nIosPrompt || '';
      banner.classList.remove('hidden');
    }, 1500);
  }
})();

// ---- toasts ----
function showToast(msg, isError) {
  var t = document.createElement('div');
  t.style.cssText = 'position:fixed;top:1rem;left:50%;transform:translateX(-50%);z-index:100;' +
    'background:' + (isError ? '#dc2626' : '#16a34a') + ';color:#fff;font-size:0.875rem;font-weight:500;' +
    'padding:0.75rem 1.25rem;border-radius:0.5rem;box-shadow:0 4px 12px rgba(0,0,0,0.15);white-space:nowrap;' +
    'transition:opacity 0.4s';
  t.textContent = msg;
  document.body.appendChild(t);
  setTimeout(function () {
    t.style.opacity = '0';
    setTimeout(function () { t.remove(); }, 400);
  }, 3500);
}
function showBugFlash(msg) { showToast(msg, false); }
function showErrorFlash(msg) { showToast(msg, true); }

// ---- bug report ----
function bugText(name, fallback) {
  var m = document.getElementById('bug-report-modal');
  return (m && m.dataset[name]) || fallback;
}
// html2canvas is large: it is fetched only once the dialog opens (and before a capture).
var tbHtml2canvas = null;
function loadHtml2canvas() {
  if (typeof html2canvas === 'function') return Promise.resolve();
  if (!tbHtml2canvas) {
    tbHtml2canvas = new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = '/static/html2canvas.min.js';
      s.onload = resolve;
      s.onerror = function () { tbHtml2canvas = null; reject(new Error('html2canvas did not load')); };
      document.head.appendChild(s);
    });
  }
  return tbHtml2canvas;
}
function openBugReport() {
  loadHtml2canvas().catch(function () {});
  document.getElementById('bug-report-url').value = window.location.href;
  document.getElementById('bug-report-screenshot').value = '';
  document.getElementById('bug-report-result').innerHTML = '';
  var btn = document.getElementById('bug-report-btn');
  btn.disabled = false;
  btn.textContent = bugText('i18nSubmit', 'Submit report');
  document.getElementById('bug-report-modal').style.display = 'flex';
}
function closeBugReport() {
  document.getElementById('bug-report-modal').style.display = 'none';
}
function captureBugScreenshot(event) {
  event.preventDefault();
  var form = event.target;
  var btn = document.getElementById('bug-report-btn');
  btn.disabled = true;
  btn.textContent = bugText('i18nCapturing', 'Capturing...');
  closeBugReport();
  var send = function () { doSubmitBugReport(form, btn); };
  loadHtml2canvas().then(function () {
    return html2canvas(document.body, { useCORS: true, allowTaint: true, scale: 0.75 });
  }).then(function (canvas) {
    try { document.getElementById('bug-report-screenshot').value = canvas.toDataURL('image/png'); } catch (e) {}
    send();
  }, send);
}
function doSubmitBugReport(form, btn) {
  var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
  var restore = function () {
    btn.disabled = false;
    btn.textContent = bugText('i18nSubmit', 'Submit report');
  };
  var failed = function (reason) {
    document.getElementById('bug-report-modal').style.display = 'flex';
    var p = document.createElement('p');
    p.className = 'text-sm text-red-700';
    p.textContent = typeof reason === 'string' && reason ? reason : bugText('i18nError', 'Something went wrong.');
    var result = document.getElementById('bug-report-result');
    result.innerHTML = '';
    result.appendChild(p);
    restore();
  };
  fetch('/app/bug-report', {
    method: 'POST', body: new FormData(form), credentials: 'same-origin',
    headers: { 'X-CSRF-Token': m ? m[1] : '' }
  }).then(function (r) {
    // 502: the instance could not pass the report on; the answer says so and where to write.
    if (r.status === 502) { r.text().then(failed, function () { failed(); }); return; }
    if (!r.ok) { failed(); return; }
    closeBugReport();
    showBugFlash(bugText('i18nThanks', 'Thank you!'));
    restore();
  }, failed);
}

// ---- inactivity sign-out ----
// Activity is shared between the tabs of the browser through localStorage: a tab left idle does
// not sign out a user who is working in another tab.
(function () {
  var IDLE_MS = 60 * 60 * 1000, GRACE_MS = 5 * 60 * 1000, KEY = 'tb_last_activity';
  var idleTimer = null, graceTimer = null, countdown = null, lastWrite = 0;
  var popup = document.getElementById('session-popup');
  if (!popup) return;
  var now = function () { return Date.now(); };
  var lastShared = function () {
    try { return parseInt(localStorage.getItem(KEY), 10) || 0; } catch (e) { return 0; }
  };
  var share = function (t) {
    if (t - lastWrite < 5000) return;  // at most one write every 5 s
    lastWrite = t;
    try { localStorage.setItem(KEY, String(t)); } catch (e) {}
  };
  var isOpen = function () { return !popup.classList.contains('hidden'); };
  var clearAll = function () {
    clearTimeout(idleTimer); clearTimeout(graceTimer); clearInterval(countdown);
    idleTimer = graceTimer = countdown = null;
  };
  var startIdle = function (ms) {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(onIdle, ms);
  };
  var closePopup = function () {
    clearAll();
    popup.classList.add('hidden');
  };
  function onIdle() {
    // Another tab saw activity since: wait for the rest of its hour instead.
    var since = now() - lastShared();
    if (since < IDLE_MS) { startIdle(IDLE_MS - since); return; }
    var opened = now();
    popup.classList.remove('hidden');
    var left = GRACE_MS / 1000;
    var el = document.getElementById('grace-countdown');
    var show = function () { el.textContent = Math.floor(left / 60) + ':' + ('0' + (left % 60)).slice(-2); };
    show();
    countdown = setInterval(function () {
      left -= 1;
      if (left <= 0) { clearInterval(countdown); return; }
      show();
    }, 1000);
    graceTimer = setTimeout(function () {
      if (lastShared() > opened) {  // the user came back in another tab meanwhile
        closePopup();
        startIdle(IDLE_MS);
        return;
      }
      document.getElementById('session-logout-form').submit();
    }, GRACE_MS);
  }
  ['mousemove', 'keydown', 'click', 'scroll', 'touchstart'].forEach(function (ev) {
    document.addEventListener(ev, function () {
      if (isOpen()) return;
      share(now());
      startIdle(IDLE_MS);
    }, true);
  });
  window.addEventListener('storage', function (e) {
    if (e.key === KEY && !isOpen()) startIdle(IDLE_MS);
  });
  window.tbSessionReset = function () {
    closePopup();
    lastWrite = 0;
    share(now());
    fetch('/app/ping', { credentials: 'same-origin' }).catch(function () {});
    startIdle(IDLE_MS);
  };
  startIdle(IDLE_MS);
})();

// ---- sidebar drawer ----
function openSidebar() {
  document.getElementById('sidebar').classList.remove('-translate-x-full');
  document.getElementById('sidebar-backdrop').classList.remove('hidden');
}
function closeSidebar() {
  document.getElementById('sidebar').classList.add('-translate-x-full');
  document.getElementById('sidebar-backdrop').classList.add('hidden');
}

// ---- notification panel (each bell works on its own) ----
function toggleNotifPanel(event) {
  event.stopPropagation();
  var root = event.target.closest('.notif-root');
  var panel = root && root.querySelector('.notif-panel');
  if (!panel) return;
  panel.classList.toggle('hidden');
  if (!panel.classList.contains('hidden') && window.htmx) {
    htmx.ajax('GET', '/app/notifications', { target: panel, swap: 'innerHTML' });
  }
}
// The unread count is fetched once per page, by the bell marked data-notif-source; every other
// bell shows the same badge.
document.addEventListener('htmx:afterSettle', function () {
  var source = document.querySelector('[data-notif-source] .notif-badge');
  if (!source) return;
  document.querySelectorAll('.notif-badge').forEach(function (b) {
    if (b !== source && b.outerHTML !== source.outerHTML) b.outerHTML = source.outerHTML;
  });
});
document.addEventListener('click', function (e) {
  document.querySelectorAll('.notif-root').forEach(function (root) {
    if (!root.contains(e.target)) {
      var p = root.querySelector('.notif-panel');
      if (p) p.classList.add('hidden');
    }
  });
});

// ---- service worker and offline-queue badge ----
(function () {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('/sw.js').then(function () {
    var post = function (msg) {
      var w = navigator.serviceWorker.controller;
      if (w) w.postMessage(msg);
    };
    var replay = function () { if (navigator.onLine) post({ type: 'replay' }); };
    window.addEventListener('online', replay);
    post({ type: 'queue-len?' });
    navigator.serviceWorker.addEventListener('message', function (e) {
      if (!e.data || e.data.type !== 'tb-queue-len') return;
      var n = e.data.count || 0;
      var badge = document.getElementById('tb-offline-queue-badge');
      if (n > 0) {
        if (!badge) {
          badge = document.createElement('div');
          badge.id = 'tb-offline-queue-badge';
          badge.title = 'Click to retry now';
          badge.style.cssText = 'position:fixed;bottom:12px;right:12px;z-index:9999;background:#1f2937;color:#fff;' +
            'font:600 12px/1 system-ui,sans-serif;padding:8px 12px;border-radius:8px;' +
            'box-shadow:0 4px 12px rgba(0,0,0,0.18);cursor:pointer';
          badge.addEventListener('click', replay);
          document.body.appendChild(badge);
        }
        badge.textContent = 'Saved offline - syncing ' + n + '...';
        setTimeout(function () { post({ type: 'queue-len?' }); }, 20000);
      } else if (badge) {
        badge.remove();
      }
    });
  }, function () { /* no worker: no offline badge */ });
})();

// ---- smart back links ----
(function () {
  var ref;
  try { ref = document.referrer ? new URL(document.referrer) : null; } catch (e) { return; }
  if (!ref || ref.origin !== window.location.origin || ref.pathname.indexOf('/app/') !== 0 ||
      ref.pathname === window.location.pathname) return;
  document.querySelectorAll('[data-smart-back]').forEach(function (a) {
    a.setAttribute('href', ref.pathname + ref.search);
  });
})();
