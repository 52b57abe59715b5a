// The maintenance request form: the tenancy choice follows the chosen property. A tenancy select
// offers only the chosen property's tenancies; a type-ahead tenancy picker sends the chosen
// property with each search (its data-search-with). A change of property, in a select or a
// picker, clears the tenancy choice; on load a preselected tenancy stays chosen.
(function () {
  var form = document.getElementById('maintenance-form');
  if (!form) return;
  function propertyValue() {
    var field = form.querySelector('[name="property_id"]');
    return field ? field.value : '';
  }
  function filterTenancies(reset) {
    var ten = form.querySelector('select[name="tenancy_id"]');
    if (!ten) return;
    var chosen = propertyValue();
    if (reset) ten.value = '';
    Array.prototype.forEach.call(ten.options, function (o) {
      var p = o.getAttribute('data-property');
      if (p === null) return;
      o.hidden = chosen !== '' && p !== chosen;
    });
  }
  form.addEventListener('change', function (e) {
    var t = e.target;
    var picker = t.hasAttribute && t.hasAttribute('data-search-picker');
    if (picker ? t.getAttribute('data-field') !== 'property_id' : t.name !== 'property_id') return;
    filterTenancies(true);
    var tenancyChips = form.querySelector('[data-search-picker][data-field="tenancy_id"] [data-chosen]');
    if (tenancyChips) tenancyChips.textContent = '';
  });
  filterTenancies(false);
})();
