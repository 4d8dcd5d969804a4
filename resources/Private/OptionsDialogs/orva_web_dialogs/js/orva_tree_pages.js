// The tree formatting pages: spinners and the style accordion, fields whose "value" attribute the
// program reads, the taxon-marker editor and the subtree picture's upload, clear and export.
(function ($) {
  "use strict";

  var symbols = {
    msNone: "&emsp;", msOpenCircle: "&#9675;", msFilledCircle: "&#9679;", msOpenSquare: "&#9633;",
    msFilledSquare: "&#9632;", msOpenUpTriangle: "&#9651;", msFilledUpTriangle: "&#9650;",
    msOpenDownTriangle: "&#9661;", msFilledDownTriangle: "&#9660;", msOpenDiamond: "&#9671;",
    msFilledDiamond: "&#9670;"
  };

  function syncValue(el) { el.setAttribute("value", el.value); }

  // Spinners keep the number they are given (only held inside their limits): rounding to the
  // step grid would turn a scale of 0.005 with step 0.01 into another scale.
  if ($.ui && $.ui.spinner) {
    $.widget("ui.spinner", $.ui.spinner, {
      _adjustValue: function (value) {
        var o = this.options;
        if (o.max !== null && value > o.max) return o.max;
        if (o.min !== null && value < o.min) return o.min;
        return value;
      }
    });
  }

  // "#RRGGBB" for a colour input (which holds lower case); other texts as they stand.
  function colourText(v) { return /^#[0-9a-f]{6}$/i.test(v) ? v.toUpperCase() : v; }

  function markerCell(row) {
    var shape = row.getAttribute("marker_shape") || "msNone", color = row.getAttribute("color") || "#000000";
    var cell = row.cells[0];
    if (!cell) return;
    if (shape === "msNone") cell.innerHTML = symbols.msNone;
    else {
      var a = document.createElement("a");
      a.href = "#";
      a.style.color = color;
      a.innerHTML = symbols[shape] || "";
      cell.innerHTML = "";
      cell.appendChild(a);
    }
  }

  function initMarkers() {
    var list = $("#taxon_markers_list");
    if (!list.length) return;
    list.on("click", "tr", function (e) {
      e.preventDefault();
      if (!e.ctrlKey && !e.shiftKey) list.children("tr").removeClass("orva-selected");
      $(this).toggleClass("orva-selected");
      var first = list.children("tr.orva-selected").get(0);
      if (first) {
        $("#marker_editor_shape").val(first.getAttribute("marker_shape") || "msNone");
        $("#marker_editor_color").val((first.getAttribute("color") || "#000000").toLowerCase());
      }
    });
    $("#marker_editor_apply").on("click", function (e) {
      e.preventDefault();
      var shape = $("#marker_editor_shape").val(), color = colourText($("#marker_editor_color").val());
      var rows = list.children("tr.orva-selected");
      if (!rows.length || $("#marker_editor_all").prop("checked")) rows = list.children("tr");
      rows.each(function () {
        this.setAttribute("marker_shape", shape);
        this.setAttribute("color", color);
        markerCell(this);
      });
    });
  }

  function initImage() {
    var file = $("#subtree_options_image_file");
    if (!file.length) return;
    file.on("change", function () {
      var f = this.files && this.files[0];
      if (!f) return;
      var reader = new FileReader();
      reader.onload = function () {
        var url = String(reader.result), comma = url.indexOf(",");
        var data = comma >= 0 ? url.slice(comma + 1) : "";
        $("#subtree_options_image_path").val(data).attr("value", data);
        $("#subtree_options_image").attr("src", url);
        $("#subtree_options_display_image").prop("checked", true).attr("ischecked", "true");
      };
      reader.readAsDataURL(f);
    });
    // The clear and export buttons carry "ischecked" like check boxes.
    $(".orva-toggle-button").on("change", "input", function () {
      $(this).closest(".orva-toggle-button").toggleClass("orva-pressed", this.checked);
    });
    $("#subtree_options_compress").on("change", function () {
      $("#subtree_options_fill_pattern").prop("disabled", !this.checked);
      $("#subtree_drawing_options_vertical_unit").spinner(this.checked ? "enable" : "disable");
    });
  }

  window.OrvaTreePages = {
    // Before the preset script: the widgets the script talks to.
    init: function () {
      $("input.orva-spinner").each(function () {
        var e = $(this);
        e.spinner({min: Number(e.attr("data-min")), max: Number(e.attr("data-max")), step: Number(e.attr("data-step") || 1)});
      });
      if ($("#accordion").length) $("#accordion").accordion({heightStyle: "content", active: 0});
      $(document).on("change input spin spinstop", ".orva-attr-value", function () {
        if (this.type === "color") this.setAttribute("value", colourText(this.value));
        else syncValue(this);
      });
      initMarkers();
      initImage();
    },
    // After the preset script: the read attributes hold what the fields show.
    done: function () {
      $(".orva-attr-value").each(function () {
        if (this.type === "color") this.setAttribute("value", colourText(this.value));
        else syncValue(this);
      });
      var compress = document.getElementById("subtree_options_compress");
      if (compress && !compress.checked) {
        $("#subtree_options_fill_pattern").prop("disabled", true);
        $("#subtree_drawing_options_vertical_unit").spinner("disable");
      }
      $(".orva-toggle-button input").each(function () {
        $(this).closest(".orva-toggle-button").toggleClass("orva-pressed", this.checked);
      });
    }
  };
})(jQuery);
