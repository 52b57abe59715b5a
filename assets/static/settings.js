// The settings page: tab switching without a request (the address fragment or ?tab= names the tab
// to open), the alias copy button, the set-up QR code, the bond registration form's choice and the
// typed confirmation of the account deletion. Listeners only, so the page runs under the
// Content Security Policy that refuses inline script.
(function () {
  var TABS = ['account', 'security', 'bond', 'notifications', 'tax', 'domain', 'directory', 'team', 'integrations'];
  var ON = ['border-indigo-600', 'text-indigo-700'];
  var OFF = ['border-transparent', 'text-gray-500', 'hover:text-gray-700'];

  function showSettingsTab(name) {
    TABS.forEach(function (t) {
      var panel = document.getElementById('panel-' + t);
      var btn = document.getElementById('tab-' + t);
      if (panel) panel.style.display = t === name ? '' : 'none';
      if (btn) {
        ON.forEach(function (c) { btn.classList.toggle(c, t === name); });
        OFF.forEach(function (c) { btn.classList.toggle(c, t !== name); });
        if (t === name) btn.setAttribute('aria-current', 'page'); else btn.removeAttribute('aria-current');
      }
    });
    history.replaceState(null, '', name === 'account' ? '/app/settings' : '/app/settings#' + name);
  }
  window.showSettingsTab = showSettingsTab;

  document.addEventListener('click', function (e) {
    var tab = e.target.closest && e.target.closest('[data-settings-tab]');
    if (tab) { showSettingsTab(tab.getAttribute('data-settings-tab')); return; }
    if (e.target.closest && e.target.closest('[data-copy-alias]')) {
      var box = document.getElementById('ll-alias');
      if (!box) return;
      try {
        if (navigator.clipboard) navigator.clipboard.writeText(box.textContent.trim()).catch(function () {});
      } catch (err) { /* the browser refused the clipboard */ }
      box.classList.add('ring-2', 'ring-indigo-400');
      setTimeout(function () { box.classList.remove('ring-2', 'ring-indigo-400'); }, 1000);
      return;
    }
    var connect = e.target.closest && e.target.closest('#bond-connect-btn');
    if (connect && !document.querySelector('input[name="bond_choice"]:checked')) {
      e.preventDefault();
      alert(connect.getAttribute('data-select-msg') || '');
    }
  });

  // The bond registration form: the chosen path's fields are shown and sent, the other's not.
  document.addEventListener('change', function (e) {
    if (!e.target.matches || !e.target.matches('[data-bond-choice]')) return;
    var existing = e.target.value === 'existing';
    var ex = document.getElementById('existing-fields'), nw = document.getElementById('new-fields');
    if (ex) { ex.classList.toggle('hidden', !existing); ex.disabled = !existing; }
    if (nw) { nw.classList.toggle('hidden', existing); nw.disabled = existing; }
    var btn = document.getElementById('bond-connect-btn');
    if (btn) btn.disabled = false;
  });

  document.addEventListener('submit', function (e) {
    var f = e.target;
    if (f.id !== 'delete-account-form') return;
    var input = document.getElementById('delete_confirm');
    if (!input || input.value !== 'DELETE') {
      e.preventDefault();
      alert(f.getAttribute('data-delete-msg') || '');
    }
  });

  // Applying a ready update: the instance answers 202 and restarts; the page says so and reloads
  // once the server has gone away and answers again (or after a minute at most).
  document.addEventListener('submit', function (e) {
    var f = e.target;
    if (f.id !== 'sh-update-form' || !window.fetch) return;
    e.preventDefault();
    var status = document.getElementById('sh-update-status');
    var btn = document.getElementById('sh-apply-update');
    if (btn) btn.disabled = true;
    function say(text, cls) {
      if (!status) return;
      var p = document.createElement('p');
      p.className = 'text-sm ' + cls;
      p.textContent = text;
      status.replaceChildren(p);
    }
    fetch(f.action, { method: 'POST', body: new URLSearchParams(new FormData(f)), credentials: 'same-origin',
      headers: { 'Accept': 'application/json' } }).then(function (res) {
      if (res.status === 202) {
        say('Installing the update. TallowBrook is restarting; this page reloads when it is back.', 'text-gray-700');
        var wentAway = false, started = Date.now();
        var poll = function () {
          fetch('/healthz', { cache: 'no-store' }).then(function (r) {
            if ((wentAway && r.ok) || Date.now() - started > 60000) location.assign('/app/settings');
            else setTimeout(poll, 500);
          }, function () { wentAway = true; setTimeout(poll, 500); });
        };
        setTimeout(poll, 500);
        return;
      }
      if (res.redirected) { location.assign(res.url); return; }
      return res.text().then(function (t) {
        if (btn) btn.disabled = false;
        say('The update could not be applied: ' + (t.trim() || ('HTTP ' + res.status)), 'text-red-800');
      });
    }, function () {
      if (btn) btn.disabled = false;
      say('The update could not be applied: the server did not answer.', 'text-red-800');
    });
  });

  // The second factor's set-up: the URI drawn as a QR code of 200 by 200 pixels.
  var qr = document.getElementById('qrcode');
  if (qr && window.qrcode) {
    var code = window.qrcode(0, 'M');
    code.addData(qr.getAttribute('data-uri') || '');
    code.make();
    var img = document.createElement('img');
    var cell = Math.max(1, Math.floor(200 / (code.getModuleCount() + 8)));
    img.src = code.createDataURL(cell, 4 * cell);
    img.width = 200;
    img.height = 200;
    img.alt = qr.getAttribute('data-alt') || '';
    qr.appendChild(img);
  }

  var name = location.hash.replace(/^#/, '');
  if (!name) name = new URLSearchParams(location.search).get('tab') || '';
  if (TABS.indexOf(name) >= 0) showSettingsTab(name);
})();
