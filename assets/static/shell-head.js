// Application shell, head part: the CSRF header of htmx requests, toasts raised by responses
// (HX-Trigger: {"showToast": "..."}) and the self-hosted update banner.
(function () {
  document.addEventListener('htmx:configRequest', function (e) {
    var m = document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)/);
    if (m) e.detail.headers['X-CSRF-Token'] = m[1];
  });
  document.addEventListener('showToast', function (e) {
    var msg = e.detail && e.detail.value ? e.detail.value : 'Done';
    if (window.showBugFlash) window.showBugFlash(msg);
  });
})();

// Called after every /internal/update-status answer of the #sh-update-banner placeholder.
function tbCheckUpdate(event) {
  try {
    var st = JSON.parse(event.detail.xhr.responseText);
    if (!st || st.update_ready !== true) return;
    var el = document.getElementById('sh-update-banner');
    if (!el || el.dataset.shown) return;
    el.dataset.shown = '1';
    var bar = document.createElement('div');
    bar.className = 'bg-indigo-700 text-white text-sm px-6 py-2 flex items-center justify-between print:hidden';
    var span = document.createElement('span');
    span.appendChild(document.createTextNode('\u2728 ' + String(st.latest_version || '') + ' is available. '));
    var link = document.createElement('a');
    link.href = '/app/settings';
    link.className = 'underline font-semibold';
    link.textContent = 'Update now';
    span.appendChild(link);
    var close = document.createElement('button');
    close.type = 'button';
    close.className = 'text-indigo-200 hover:text-white';
    close.textContent = '\u2715';
    close.addEventListener('click', function () { el.remove(); });
    bar.appendChild(span);
    bar.appendChild(close);
    el.appendChild(bar);
  } catch (err) { /* not JSON, or members missing: nothing to show */ }
}
