// The contractor form: "Other (custom)" shows the custom type's field; a built-in type hides it and
// empties it.
(function () {
  var sel = document.getElementById('contact_type_select');
  if (!sel) return;
  sel.addEventListener('change', function tradieTypeChange() {
    var group = document.getElementById('custom_type_group');
    var input = document.getElementById('contact_type');
    if (sel.value === '__custom__') {
      group.classList.remove('hidden');
    } else {
      group.classList.add('hidden');
      if (input) input.value = '';
    }
  });
})();
