// The shared behaviour of the option pages: form validation into "is_validated", the "ischecked"
// and "isselected" attributes the program reads, and the font picker's CSS-like font text.
(function ($) {
  "use strict";

  // Check boxes and radio buttons carry "ischecked" in step with their state.
  function syncChecked(input) {
    if (input.type === "radio" && input.name) {
      $("input[type=radio][name='" + input.name.replace(/'/g, "\\'") + "']").each(function () {
        this.setAttribute("ischecked", this.checked ? "true" : "false");
      });
    } else {
      input.setAttribute("ischecked", input.checked ? "true" : "false");
    }
  }

  // Tab headers that choose a kind of data carry "isselected".
  function selectTab(header) {
    var group = $(header).closest("[data-tab-group]");
    group.find("[data-tab]").attr("isselected", "false");
    header.setAttribute("isselected", "true");
    group.find(".orva-tab-page").hide();
    $("#" + header.getAttribute("data-tab")).show();
  }

  // A field's own rules: required, number ranges (min, max, step "1" for integers), patterns.
  function fieldValid(field) {
    var ok = field.checkValidity ? field.checkValidity() : true;
    $(field).toggleClass("orva-invalid", !ok);
    return ok;
  }

  $.fn.orvaFontPicker = function () {
    return this.each(function () {
      var box = $(this);
      var target = $("#" + box.attr("data-font-target"));
      function update() {
        var text = "font-family: " + box.find(".family").val() + "; font-size: " + box.find(".size").val() + "pt" +
          "; font-weight: " + (box.find(".bold").prop("checked") ? "bold" : "normal") +
          "; font-style: " + (box.find(".italic").prop("checked") ? "italic" : "normal") +
          "; color: " + box.find(".color").val();
        target.attr("value", text);
        target.val(text);
      }
      box.on("change input", "input, select", update);
      update();
    });
  };

  $(function () {
    $("input[type=checkbox], input[type=radio]").each(function () { syncChecked(this); });
    $(document).on("change", "input[type=checkbox], input[type=radio]", function () { syncChecked(this); });
    $(document).on("click", "[data-tab]", function () { selectTab(this); });
    $("[data-tab][isselected=true]").each(function () { selectTab(this); });
    $(".orva-font-picker").orvaFontPicker();
    $("form").on("submit", function (e) {
      e.preventDefault();
      var valid = true;
      $(this).find("input, select, textarea").filter(":visible").each(function () {
        valid = fieldValid(this) && valid;
      });
      $("#is_validated").attr("value", valid ? "true" : "false");
    });
  });
})(jQuery);
