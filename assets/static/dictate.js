// Dictation button: the browser's own speech recognition writes into a note field. Where there
// is no recognition, and on iOS, the button is replaced by a hint to use the keyboard's mic.
(function () {
  var Recognition = window.SpeechRecognition || window.webkitSpeechRecognition;
  var ua = navigator.userAgent || '';
  var iOS = /iPad|iPhone|iPod/.test(ua) || (/Macintosh/.test(ua) && navigator.maxTouchPoints > 1);

  function onReady(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn);
    else fn();
    document.addEventListener('htmx:afterSwap', fn);
  }

  if (!Recognition || iOS) {
    onReady(function () {
      document.querySelectorAll('[data-dictate-wrap]').forEach(function (wrap) {
        if (wrap.dataset.dictateHinted) return;
        wrap.dataset.dictateHinted = '1';
        var hint = document.createElement('span');
        hint.className = 'text-xs text-gray-500';
        hint.textContent = wrap.getAttribute('data-dictate-ios-hint') || 'Tap the mic on your keyboard to dictate';
        wrap.textContent = '';
        wrap.appendChild(hint);
      });
    });
    return;
  }

  function language() {
    var lang = (document.documentElement.getAttribute('lang') || '').toLowerCase();
    if (lang.indexOf('zh') === 0) return 'zh-CN';
    if (lang === 'mi') return 'mi-NZ';
    return 'en-NZ';
  }

  function bind(btn) {
    var sel = btn.getAttribute('data-dictate-target');
    if (!sel) return;
    var form = btn.closest('form');
    var target = form ? form.querySelector(sel) : null;
    if (!target && btn.parentElement) target = btn.parentElement.querySelector('textarea, input[type=text]');
    if (!target) return;
    btn.dataset.dictateBound = '1';
    var label = btn.querySelector('[data-dictate-label]');
    var rec = null, listening = false, committed = '', interim = '';
    var fire = function (name) { target.dispatchEvent(new Event(name, { bubbles: true })); };
    var setLabel = function (attr) { if (label) label.textContent = btn.getAttribute(attr) || ''; };

    function start() {
      rec = new Recognition();
      rec.lang = language();
      rec.continuous = true;
      rec.interimResults = true;
      committed = (target.value || '').trim();
      interim = '';
      rec.onresult = function (e) {
        interim = '';
        for (var i = e.resultIndex; i < e.results.length; i++) {
          var text = e.results[i][0].transcript;
          if (e.results[i].isFinal) {
            if (committed && !/\s$/.test(committed)) committed += ' ';
            committed += text.trim();
          } else {
            interim += text;
          }
        }
        target.value = committed + (interim ? ' ' + interim : '');
        fire('input');
      };
      rec.onerror = function (e) {
        console.warn('dictate: recognition error', e.error);
        stop();
      };
      rec.onend = function () {
        listening = false;
        btn.classList.remove('dictate-listening');
        btn.setAttribute('aria-pressed', 'false');
        setLabel('data-dictate-label-idle');
        target.value = committed;
        fire('change');
        fire('blur');
      };
      try {
        rec.start();
        listening = true;
        btn.classList.add('dictate-listening');
        btn.setAttribute('aria-pressed', 'true');
        setLabel('data-dictate-label-listening');
      } catch (err) {
        console.warn('dictate: start failed', err);
      }
    }
    function stop() {
      if (rec && listening) { try { rec.stop(); } catch (e) {} }
    }
    btn.addEventListener('click', function (e) {
      e.preventDefault();
      if (listening) stop(); else start();
    });
  }

  onReady(function () {
    document.querySelectorAll('[data-dictate-btn]').forEach(function (btn) {
      if (!btn.dataset.dictateBound) bind(btn);
    });
  });
})();
