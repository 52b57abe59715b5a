// The operator console's script components. Buttons name a function and its argument in
// data-overlord and data-arg (the Content Security Policy refuses inline handlers); a click calls
// window[name](arg, event). Requests carry the CSRF token of the tb_csrf cookie in X-CSRF-Token.
(function () {
  function csrfToken() {
    var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
    return m ? m[1] : '';
  }

  function send(method, path, body) {
    var opts = { method: method, credentials: 'same-origin', headers: { 'X-CSRF-Token': csrfToken() } };
    if (body) opts.body = body;
    return fetch(path, opts);
  }

  // A delete: asks first, then reloads on success or tells the status.
  function deleteThen(question, method, path) {
    if (!window.confirm(question)) return;
    send(method, path).then(function (r) {
      if (r.ok) window.location.reload();
      else window.alert('Delete failed: ' + r.status);
    }, function (err) {
      window.alert('Delete error: ' + err.message);
    });
  }

  // A mark-read: reloads on success, nothing otherwise.
  function markThen(path) {
    send('POST', path).then(function (r) { if (r.ok) window.location.reload(); }, function () {});
  }

  window.overlordDeleteAdmin = function (id) { deleteThen('Delete this admin user?', 'DELETE', '/overlord/admins/' + id); };
  window.overlordDeleteSupport = function (id) { deleteThen('Delete this message?', 'POST', '/overlord/support/' + id + '/delete'); };
  window.overlordDeletePubSupport = function (id) { deleteThen('Delete this message?', 'POST', '/overlord/support/pub/' + id + '/delete'); };
  window.overlordMarkRead = function (id) { markThen('/overlord/support/' + id + '/read'); };
  window.overlordMarkPubRead = function (id) { markThen('/overlord/support/pub/' + id + '/read'); };
  window.overlordToggleRow = function (id) {
    var el = document.getElementById(id);
    if (el) el.classList.toggle('hidden');
  };
  window.overlordSendPubReply = function (id, e) {
    var area = document.getElementById('reply-' + id);
    var text = area ? area.value.trim() : '';
    if (!text) { window.alert('Reply cannot be empty'); return; }
    var btn = e && e.target ? e.target.closest('button') || e.target : null;
    if (btn) { btn.disabled = true; btn.textContent = 'Sending...'; }
    function restore() { if (btn) { btn.disabled = false; btn.textContent = 'Send Reply'; } }
    var body = new FormData();
    body.append('reply', text);
    send('POST', '/overlord/support/pub/' + id + '/reply', body).then(function (r) {
      if (r.ok) { window.location.reload(); return; }
      return r.text().then(function (t) { window.alert('Send failed: ' + t); restore(); });
    }, function (err) {
      window.alert('Send error: ' + err.message);
      restore();
    });
  };
  window.openOverlordSidebar = function () {
    var s = document.getElementById('overlord-sidebar'), b = document.getElementById('overlord-backdrop');
    if (s) s.classList.remove('-translate-x-full');
    if (b) b.classList.remove('hidden');
  };
  window.closeOverlordSidebar = function () {
    var s = document.getElementById('overlord-sidebar'), b = document.getElementById('overlord-backdrop');
    if (s) s.classList.add('-translate-x-full');
    if (b) b.classList.add('hidden');
  };

  document.addEventListener('click', function (e) {
    var el = e.target.closest && e.target.closest('[data-overlord]');
    if (!el) return;
    var fn = window[el.getAttribute('data-overlord')];
    if (typeof fn === 'function') fn(el.getAttribute('data-arg') || '', e);
  });

  // Forms that ask first (data-confirm): a declined question sends nothing.
  document.addEventListener('submit', function (e) {
    var q = e.target.getAttribute && e.target.getAttribute('data-confirm');
    if (q && !window.confirm(q)) e.preventDefault();
  });

  // The second factor's set-up: the key drawn as a QR code of 200 by 200 pixels.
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
    img.alt = 'QR code of the authenticator key';
    qr.appendChild(img);
  }
})();
