// Google One Tap on the public pages. The server first says whether a prompt may show (never to a
// signed-in visitor: the session cookies are HttpOnly) and hands out the flow's nonce; then Google's
// library is loaded, its prompt shown, and the credential it returns posted back as JSON. The
// answer's redirect is followed; any other answer, or a failure, leaves the page as it is.
// window.TB_GOOGLE_ONETAP ({clientId, gsiClientURL}) is set by /auth/google/onetap.js before this.
(function () {
  var cfg = window.TB_GOOGLE_ONETAP;
  if (!cfg || !cfg.clientId || !window.fetch) return;
  var path = location.pathname;
  // Pages with their own sign-in buttons get no prompt on top of them.
  if (path.indexOf('/login') === 0 || path.indexOf('/register') === 0 || path.indexOf('/auth/') === 0 ||
      path.indexOf('/apply/login') !== -1) return;

  function csrfToken() {
    var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]{64})/);
    return m ? m[1] : '';
  }

  function send(response) {
    if (!response || !response.credential) return;
    fetch('/auth/google/onetap', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrfToken() },
      body: JSON.stringify({ credential: response.credential })
    })
      .then(function (r) { return r.json(); })
      .then(function (a) {
        if (a && (a.action === 'login' || a.action === 'signup') && a.redirect) window.location.assign(a.redirect);
      })
      .catch(function () {});
  }

  fetch('/auth/google/onetap/nonce', { credentials: 'same-origin', cache: 'no-store' })
    .then(function (r) { return r.json(); })
    .then(function (a) {
      if (!a || !a.nonce) return;
      var s = document.createElement('script');
      s.src = cfg.gsiClientURL;
      s.async = true;
      s.defer = true;
      s.onload = function () {
        var id = window.google && window.google.accounts && window.google.accounts.id;
        if (!id) return;
        id.initialize({
          client_id: cfg.clientId,
          nonce: a.nonce,
          auto_select: false,
          cancel_on_tap_outside: false,
          use_fedcm_for_prompt: true,
          callback: send
        });
        id.prompt();
      };
      document.head.appendChild(s);
    })
    .catch(function () {});
})();
