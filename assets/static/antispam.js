// The public forms' proof of work: finds the first answer n for which SHA-256 of the form's token,
// ":" and n begins with two zero bytes, 128 digests at a time with the browser's own cryptography,
// and writes it into the form's "_pow" field. A form sent before the answer is found waits for
// it and is then sent as the user sent it.
(function () {
  'use strict';
  if (window.tbAntispamStarted) return;
  window.tbAntispamStarted = true;

  function solve(form, tok, pow, ts) {
    if (ts) ts.value = String(Date.now());
    var enc = new TextEncoder();
    var done = false;
    var waiting = null; // the submit event's submitter, when the user sent the form too early

    form.addEventListener('submit', function (e) {
      if (done) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      waiting = { submitter: e.submitter || null };
    }, true);

    function finish(n) {
      pow.value = String(n);
      done = true;
      var btn = document.getElementById('antispam-submit');
      if (btn) btn.disabled = false;
      if (waiting) {
        var s = waiting.submitter;
        waiting = null;
        if (typeof form.requestSubmit === 'function') {
          if (s && s.form === form) form.requestSubmit(s); else form.requestSubmit();
        } else {
          form.submit();
        }
      }
    }

    function batch(start) {
      var jobs = [];
      for (var i = 0; i < 128; i++) {
        jobs.push(crypto.subtle.digest('SHA-256', enc.encode(tok.value + ':' + (start + i))));
      }
      Promise.all(jobs).then(function (digests) {
        for (var i = 0; i < digests.length; i++) {
          var b = new Uint8Array(digests[i]);
          if (b[0] === 0 && b[1] === 0) { finish(start + i); return; }
        }
        batch(start + 128);
      });
    }
    batch(0);
  }

  function init() {
    if (!window.crypto || !window.crypto.subtle || typeof TextEncoder === 'undefined') return;
    var toks = document.querySelectorAll('input[name="_tok"]');
    for (var i = 0; i < toks.length; i++) {
      var tok = toks[i], form = tok.form;
      if (!form || !tok.value) continue;
      var pow = form.querySelector('input[name="_pow"]');
      if (!pow) continue;
      solve(form, tok, pow, form.querySelector('input[name="_ts"]'));
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
})();
