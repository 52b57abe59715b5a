// The type-ahead pickers of forms whose owner has too many choices for a select (tenants,
// properties, tenancies, contractors): a combobox that asks the server for matches as the user
// types (data-search-url?q=…, or &q=… when the URL has a query of its own; JSON [{id, name,
// detail or email}], shown as "name (detail)") and
// adds the chosen one to the list below it ([data-chosen]) as a hidden field named by data-field
// with a remove button. With data-single the list holds one value, the new choice replacing the
// old. With data-search-with=NAME the value of the form's field NAME goes along with each search
// as NAME=… (a tenancy search of the chosen property). A value chosen in one picker of the form,
// or named by data-exclude, is not offered again. The picker fires "change" on itself when its
// choice changes. Keyboard: arrows move through the matches, Enter adds, Escape closes the list.
(function () {
  function setup(root) {
    var input = root.querySelector('[role="combobox"]');
    var list = document.getElementById(input.getAttribute('aria-controls'));
    var chosen = root.querySelector('[data-chosen]');
    var status = root.querySelector('[data-status]');
    var field = root.getAttribute('data-field');
    var withName = root.getAttribute('data-search-with');
    var single = root.hasAttribute('data-single');
    var form = root.closest('form') || document;
    var url = root.getAttribute('data-search-url');
    var exclude = (root.getAttribute('data-exclude') || '').toLowerCase();
    var removeLabel = root.getAttribute('data-remove-label') || 'Remove %s';
    var noneLabel = root.getAttribute('data-none-label') || '';
    var matches = [], active = -1, asked = 0, timer = null;

    function chosenIDs() {
      var ids = {};
      form.querySelectorAll('[data-search-picker] [data-chosen] input[type="hidden"]').forEach(function (i) {
        ids[i.value.toLowerCase()] = true;
      });
      return ids;
    }
    function close() {
      list.classList.add('hidden');
      list.textContent = '';
      input.setAttribute('aria-expanded', 'false');
      input.removeAttribute('aria-activedescendant');
      matches = [];
      active = -1;
    }
    function highlight(n) {
      active = n;
      Array.prototype.forEach.call(list.children, function (li, i) {
        var on = i === n;
        li.setAttribute('aria-selected', on ? 'true' : 'false');
        li.classList.toggle('bg-indigo-600', on);
        li.classList.toggle('text-white', on);
        if (on) {
          input.setAttribute('aria-activedescendant', li.id);
          li.scrollIntoView({ block: 'nearest' });
        }
      });
      if (n < 0) input.removeAttribute('aria-activedescendant');
    }
    function show(found) {
      var have = chosenIDs();
      matches = found.filter(function (t) { return t.id !== exclude && !have[t.id]; });
      list.textContent = '';
      active = -1;
      input.removeAttribute('aria-activedescendant');
      if (!matches.length) {
        close();
        status.textContent = noneLabel;
        return;
      }
      matches.forEach(function (t, i) {
        var li = document.createElement('li');
        li.id = input.id + '-option-' + i;
        li.setAttribute('role', 'option');
        li.setAttribute('aria-selected', 'false');
        li.className = 'cursor-pointer px-3 py-2 text-gray-900 hover:bg-indigo-50';
        var detail = t.detail || t.email;
        li.textContent = t.name + (detail ? ' (' + detail + ')' : '');
        li.addEventListener('mousedown', function (e) { e.preventDefault(); add(i); });
        list.appendChild(li);
      });
      list.classList.remove('hidden');
      input.setAttribute('aria-expanded', 'true');
      status.textContent = '';
    }
    function add(i) {
      var t = matches[i];
      if (!t) return;
      var li = document.createElement('li');
      li.className = 'inline-flex items-center gap-1 rounded-full bg-indigo-50 px-3 py-1 text-sm text-indigo-800';
      var hidden = document.createElement('input');
      hidden.type = 'hidden';
      hidden.name = field;
      hidden.value = t.id;
      var name = document.createElement('span');
      name.textContent = t.name;
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.setAttribute('data-picker-remove', '');
      remove.className = 'ml-1 rounded-full px-1 text-indigo-700 hover:bg-indigo-100';
      remove.setAttribute('aria-label', removeLabel.replace('%s', t.name));
      var x = document.createElement('span');
      x.setAttribute('aria-hidden', 'true');
      x.textContent = '\u00d7';
      remove.appendChild(x);
      li.appendChild(hidden);
      li.appendChild(name);
      li.appendChild(remove);
      if (single) chosen.textContent = '';
      chosen.appendChild(li);
      input.value = '';
      close();
      status.textContent = t.name;
      root.dispatchEvent(new Event('change', { bubbles: true }));
      input.focus();
    }
    function search() {
      var q = input.value.trim();
      var mine = ++asked;
      if (!q) { close(); return; }
      var query = (url.indexOf('?') < 0 ? '?' : '&') + 'q=' + encodeURIComponent(q);
      if (withName) {
        var other = form.querySelector('[name="' + withName + '"]');
        query += '&' + encodeURIComponent(withName) + '=' + encodeURIComponent(other ? other.value : '');
      }
      fetch(url + query, { credentials: 'same-origin', headers: { Accept: 'application/json' } })
        .then(function (r) { return r.ok ? r.json() : []; })
        .then(function (found) { if (mine === asked && input.value.trim() === q) show(found || []); })
        .catch(function () { if (mine === asked) close(); });
    }

    input.addEventListener('input', function () {
      status.textContent = '';
      clearTimeout(timer);
      timer = setTimeout(search, 150);
    });
    input.addEventListener('keydown', function (e) {
      if (e.key === 'ArrowDown') {
        e.preventDefault();
        if (matches.length) highlight(active < matches.length - 1 ? active + 1 : 0);
        else search();
      } else if (e.key === 'ArrowUp') {
        e.preventDefault();
        if (matches.length) highlight(active > 0 ? active - 1 : matches.length - 1);
      } else if (e.key === 'Enter') {
        // Enter in the search never submits the form; it adds the highlighted match.
        e.preventDefault();
        if (active >= 0) add(active);
        else if (matches.length === 1) add(0);
      } else if (e.key === 'Escape') {
        if (!list.classList.contains('hidden')) {
          e.preventDefault();
          close();
        }
      }
    });
    input.addEventListener('blur', function () { setTimeout(close, 100); });
    chosen.addEventListener('click', function (e) {
      var b = e.target.closest && e.target.closest('[data-picker-remove]');
      if (!b) return;
      var li = b.closest('li');
      if (li) li.remove();
      root.dispatchEvent(new Event('change', { bubbles: true }));
      input.focus();
    });
  }
  function start() { document.querySelectorAll('[data-search-picker]').forEach(setup); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
