// Blog article page: the audience survey card, the placement of the mid-article call to action
// and the copy-link button of the share strip. The read-depth beacons are in blog-beacon.js.
(function () {
  'use strict';

  // ---- audience survey ----
  var MODES = { tenant: 'applicant', landlord: 'register', pm: 'pm_register' };
  function hasAudCookie() {
    return document.cookie.split(';').some(function (c) { return c.trim().indexOf('tb_aud=') === 0; });
  }
  function setAud(value) {
    document.cookie = 'tb_aud=' + encodeURIComponent(value) + '; Max-Age=' + 60 * 24 * 3600 + '; Path=/; SameSite=Lax';
  }
  var card = document.getElementById('blog-survey');
  if (card) {
    card.querySelectorAll('[data-blog-aud]').forEach(function (btn) {
      btn.addEventListener('click', function () {
        var aud = btn.getAttribute('data-blog-aud');
        setAud(aud);
        document.getElementById('blog-survey-question').classList.add('hidden');
        document.getElementById('blog-survey-followup').classList.remove('hidden');
        document.getElementById('blog-survey-confirm').textContent = btn.getAttribute('data-confirm') || '';
        // Offered only where Google sign-in is configured.
        var google = document.getElementById('blog-survey-google');
        if (google) google.setAttribute('href', '/auth/google?mode=' + (MODES[aud] || 'register'));
      });
    });
    card.querySelectorAll('[data-blog-dismiss]').forEach(function (btn) {
      btn.addEventListener('click', function () {
        if (!hasAudCookie()) setAud('x');
        card.classList.add('hidden');
      });
    });
  }

  // ---- the mid-article call to action: before the third section, when there is one ----
  var body = document.querySelector('.blog-content');
  if (body && 'IntersectionObserver' in window && body.querySelectorAll('p, h2').length >= 2) {
    var h2s = body.querySelectorAll('h2');
    var mid = document.getElementById('blog-mid-cta');
    if (mid && h2s.length >= 3) {
      h2s[2].parentNode.insertBefore(mid, h2s[2]);
      mid.classList.remove('hidden');
    }
  }

  // ---- copy link ----
  var copy = document.getElementById('blog-share-copy');
  if (copy) {
    copy.addEventListener('click', function () {
      var url = copy.getAttribute('data-url') || window.location.href;
      var done = function () {
        copy.textContent = copy.getAttribute('data-copied');
        setTimeout(function () { copy.textContent = copy.getAttribute('data-label'); }, 1500);
      };
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(url).then(done, function () {});
        return;
      }
      var ta = document.createElement('textarea');
      ta.value = url;
      ta.setAttribute('readonly', '');
      ta.style.position = 'absolute';
      ta.style.left = '-9999px';
      document.body.appendChild(ta);
      ta.select();
      try { if (document.execCommand('copy')) done(); } catch (e) { /* silent */ }
      document.body.removeChild(ta);
    });
  }
})();
