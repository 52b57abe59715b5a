// The password forms of registration and account activation: the rule checklist, the two ticks,
// the confirmation line, and a submit that stops (with an alert) on a mismatch or a weak password.
// The texts come from the form's data attributes; the server checks everything again.
(function () {
  var form = document.getElementById('register-form') || document.getElementById('activate-form');
  var pw = document.getElementById('password');
  var pw2 = document.getElementById('confirm_password');
  if (!form || !pw || !pw2) return;
  var OK = '\u2713', NO = '\u2717';
  function classes(v) {
    return { upper: /[A-Z]/.test(v), lower: /[a-z]/.test(v), digit: /[0-9]/.test(v), special: /[^A-Za-z0-9]/.test(v) };
  }
  function byteLength(v) { return new TextEncoder().encode(v).length; }
  function meets(v) {
    var c = classes(v);
    return byteLength(v) >= 10 && (c.upper + c.lower + c.digit + c.special) >= 3;
  }
  function setRule(id, ok, indent) {
    var el = document.getElementById(id);
    if (!el) return;
    el.className = (ok ? 'text-green-600' : 'text-gray-500') + (indent ? ' pl-2' : '');
    el.textContent = (ok ? OK : NO) + ' ' + el.textContent.slice(2);
  }
  function setTick(id, show) {
    var el = document.getElementById(id);
    if (el) el.classList.toggle('hidden', !show);
  }
  function checkConfirm() {
    var msg = document.getElementById('confirm-msg');
    if (!msg) return;
    if (pw2.value === '') {
      msg.textContent = '';
      setTick('confirm-tick', false);
      return;
    }
    if (pw2.value === pw.value) {
      msg.className = 'mt-1 text-xs text-green-700';
      msg.textContent = OK + ' ' + form.dataset.pwdMatch;
      setTick('confirm-tick', meets(pw.value));
    } else {
      msg.className = 'mt-1 text-xs text-red-700';
      msg.textContent = NO + ' ' + form.dataset.pwdNoMatch;
      setTick('confirm-tick', false);
    }
  }
  function checkStrength() {
    var v = pw.value, c = classes(v);
    setRule('r-len', byteLength(v) >= 10, false);
    setRule('r-upper', c.upper, true);
    setRule('r-lower', c.lower, true);
    setRule('r-digit', c.digit, true);
    setRule('r-special', c.special, true);
    setTick('password-tick', meets(v));
    checkConfirm();
  }
  pw.addEventListener('input', checkStrength);
  pw2.addEventListener('input', checkConfirm);
  form.addEventListener('submit', function (e) {
    if (pw.value !== pw2.value) {
      e.preventDefault();
      alert(form.dataset.pwdNoMatchErr);
    } else if (!meets(pw.value)) {
      e.preventDefault();
      alert(form.dataset.pwdComplexityErr);
    }
  });
})();
