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

  // The font picker of a font field: the field holds the font as CSS text ("font-family: 'X';
  // font-size: 10px; font-weight: bold;" ...), which the program reads from its "value"
  // attribute; the picker shows the family, size and style and writes the text back.
  function parseFontCss(text) {
    var f = {family: "", size: 10, bold: false, italic: false, underline: false, strike: false};
    String(text || "").split(";").forEach(function (decl) {
      var i = decl.indexOf(":");
      if (i < 0) return;
      var name = decl.slice(0, i).trim().toLowerCase(), value = decl.slice(i + 1).trim();
      if (name === "font-family") f.family = value.replace(/['"]/g, "");
      else if (name === "font-size") f.size = parseInt(value, 10) || f.size;
      else if (name === "font-weight") f.bold = value.indexOf("bold") >= 0;
      else if (name === "font-style") f.italic = value.indexOf("italic") >= 0;
      else if (name === "text-decoration") {
        f.underline = value.indexOf("underline") >= 0;
        f.strike = value.indexOf("line-through") >= 0;
      }
    });
    return f;
  }
  function fontCss(f) {
    var css = "font-family: '" + f.family + "'; font-size: " + f.size + "px;";
    if (f.underline && f.strike) css += " text-decoration: underline line-through;";
    else if (f.underline) css += " text-decoration: underline;";
    else if (f.strike) css += " text-decoration: line-through;";
    if (f.bold) css += " font-weight: bold;";
    if (f.italic) css += "font-style: italic;";
    return css;
  }
  $.fn.fontpicker = function (options) {
    var families = (options && options.families) || [];
    return this.each(function () {
      var input = this, f = parseFontCss(input.value);
      $(input).next(".orva-fontpicker").remove();
      var box = $("<span class='orva-fontpicker'></span>");
      var family = $("<select class='family'></select>");
      var names = families.map(function (x) { return x.name; });
      if (f.family && names.indexOf(f.family) < 0) names.unshift(f.family);
      names.forEach(function (n) { family.append($("<option></option>").attr("value", n).text(n)); });
      family.val(f.family);
      var size = $("<input type='text' class='size' size='3'>").val(String(f.size));
      var flags = [["bold", "B"], ["italic", "I"], ["underline", "U"], ["strike", "S"]].map(function (p) {
        var c = $("<input type='checkbox'>").addClass(p[0]).prop("checked", f[p[0]]);
        return $("<label class='orva-font-flag'></label>").append(c, document.createTextNode(p[1]));
      });
      var sample = $("<span class='orva-font-sample'>AaBb</span>");
      box.append(family, size).append(flags).append(sample);
      $(input).after(box);
      function update() {
        f.family = family.val() || f.family;
        f.size = parseInt(size.val(), 10) || f.size;
        ["bold", "italic", "underline", "strike"].forEach(function (k) { f[k] = box.find("input." + k).prop("checked"); });
        var css = fontCss(f);
        input.value = css;
        input.setAttribute("value", css);
        sample.attr("style", css);
      }
      box.on("change input", "input, select", update);
      box.find("input, select").prop("disabled", $(input).prop("disabled"));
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
