// The new-password form's ticks: the first shows when the password meets the account rule (at
// least 10 characters, three of capitals, small letters, digits, other characters), the second
// when the confirmation also matches. They only inform; the server decides.
(function () {
  var pw = document.getElementById('rp-pw');
  var pw2 = document.getElementById('rp-pw2');
  var tick = document.getElementById('rp-pw-tick');
  var tick2 = document.getElementById('rp-pw2-tick');
  if (!pw || !pw2 || !tick || !tick2) return;
  function acceptable(v) {
    if (new TextEncoder().encode(v).length < 10) return false;
    var classes = 0;
    if (/[A-Z]/.test(v)) classes++;
    if (/[a-z]/.test(v)) classes++;
    if (/[0-9]/.test(v)) classes++;
    if (/[^A-Za-z0-9]/.test(v)) classes++;
    return classes >= 3;
  }
  function check() {
    var ok = acceptable(pw.value);
    tick.classList.toggle('hidden', !ok);
    tick2.classList.toggle('hidden', !(ok && pw2.value !== '' && pw2.value === pw.value));
  }
  pw.addEventListener('input', check);
  pw2.addEventListener('input', check);
})();
