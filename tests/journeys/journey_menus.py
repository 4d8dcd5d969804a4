"""Journey: the main window's drop-downs as a user meets them.

Every tile, the bottom bar's and the side panel's menu buttons and the menu bar's headers open
their drop-down when clicked; a second click or Escape closes it, and the first click after
Escape opens it again; accessibility sees the buttons and rows by their captions and can press
them; a dialog opened from a drop-down is left with no menu drawn over it.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402

# tile -> a row its drop-down shows
TILES = [
    ("Align", "Edit/Build Alignment"),
    ("Data", "Open a File/Session..."),
    ("Models", "Find Best DNA/Protein Models (ML)..."),
    ("Distance", "Compute Pairwise Distances..."),
    ("Diversity", "Compute Mean Diversity Within Subpopulations"),
    ("Phylogeny", "Construct/Test Neighbor-Joining Tree..."),
    ("User Tree", "Analyze User Tree by Maximum Likelihood"),
    ("Ancestors", "Infer Ancestral Sequences (ML)..."),
    ("Selection", "Codon-based Z-test of Selection"),
    ("Rates", "Estimate Gamma Parameter for Site Rates (ML)..."),
    ("Clocks", "Compute Timetree"),
    ("Diagnose", "Diagnose Mutation(s)"),
]
BUTTONS = [
    ("Help", "Contents"),
    ("Links", "ORVA website"),
    ("Toolbar", "Phylogeny"),
    ("Time Knowledge", "Timeline"),
    ("Codon Selection", "Codon by Codon Selection (SLAC)"),
    ("Tree Tools", "Tree Inference"),
]
HEADERS = [("File", "Quit ORVA"), ("Align", "Edit/Build Alignment"), ("Data", "Explore Active Data"),
           ("Analysis", "Phylogeny"), ("Help", "About")]


def shown_popups(j):
    return [p for p in j.find_all(role="popup menu") if j.showing(p)]


def popup_with_row(j, row):
    for p in shown_popups(j):
        if j.find_all(row, "menu item", root=p):
            return p
    return None


def wait_open(j, row, what):
    return j.wait(lambda: popup_with_row(j, row), "%s to open its drop-down (row %r)" % (what, row), 10)


def wait_closed(j, what):
    j.wait(lambda: not shown_popups(j), "every drop-down closed after %s" % what, 10)


def dialog_is_clear(j, title, label):
    """No window of the program is drawn over the dialog, and its area on the screen is what the
    dialog itself draws."""
    wid = j.wait_window(title, 30)
    j.activate(wid)
    x, y, w, h = j.geometry(wid)
    j.wait(lambda: not shown_popups(j), "no drop-down shown over the dialog %r" % title, 10)
    whole = j.grab(os.path.join(j.dir, label + "-screen.png"), crop=(x, y, w, h))
    alone = j.grab(os.path.join(j.dir, label + "-alone.png"), window=wid)
    share = j.image_difference(whole, alone)
    j.shot(label)
    check(share < 0.01, "%.1f%% of the dialog %r differs from the dialog's own picture: something is drawn over it"
          % (100 * share, title))
    return wid


def run(program, out_dir, source_dir):
    with Journey("menus", program, out_dir) as j:
        j.start()
        app = j.app()

        # tiles, by mouse: open, close with a second click
        for tile, row in TILES:
            button = j.find(tile, "push button")
            j.press(button)
            wait_open(j, row, "the %s tile" % tile)
            if tile == "Phylogeny":
                j.shot("phylogeny-tile-drop-down")
            j.press(button)
            wait_closed(j, "a second click on the %s tile" % tile)
        j.shot("tiles-done")

        # bottom and side buttons
        for name, row in BUTTONS:
            button = j.find(name, "push button")
            j.press(button)
            wait_open(j, row, "the %s button" % name)
            j.shot("button-" + name)
            j.key("Escape")
            wait_closed(j, "Escape on the %s drop-down" % name)

        # Escape, then the first click opens again
        clocks = j.find("Clocks", "push button")
        j.press(clocks)
        wait_open(j, "Compute Timetree", "the Clocks tile")
        j.key("Escape")
        wait_closed(j, "Escape")
        j.press(clocks)
        wait_open(j, "Compute Timetree", "the first click on the Clocks tile after Escape")
        # a sub-menu, then Escape closes both levels
        sub = j.find("Compute Timetree", "menu item", root=popup_with_row(j, "Compute Timetree"))
        j.hover(sub)
        wait_open(j, "RelTime-ML", "hovering Compute Timetree")
        j.shot("clocks-submenu")
        j.key("Escape")
        wait_closed(j, "Escape in a sub-menu")

        # the menu bar: its headers, Align and Data among them
        bar = j.find(role="menu bar")
        names = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
        check(names == [h for h, _ in HEADERS], "the menu bar's headers are %s" % names)
        for header, row in HEADERS:
            item = j.find(header, "menu item", root=bar)
            j.press(item)
            wait_open(j, row, "the %s menu" % header)
            j.shot("menu-" + header)
            j.press(item)
            wait_closed(j, "a second click on the %s menu" % header)
        j.press(j.find("Analysis", "menu item", root=bar))
        wait_open(j, "Phylogeny", "the Analysis menu")
        j.key("Escape")
        wait_closed(j, "Escape on the Analysis menu")
        j.press(j.find("Analysis", "menu item", root=bar))
        wait_open(j, "Phylogeny", "the first click on the Analysis menu after Escape")
        j.key("Escape")
        wait_closed(j, "Escape")

        # accessibility alone: a tile and a row pressed through their actions
        j.do_action(j.find("Distance", "push button"))
        popup = wait_open(j, "Compute Pairwise Distances...", "the Distance tile pressed through accessibility")
        rows = [popup.getChildAtIndex(i) for i in range(popup.childCount)]
        check([r.name for r in rows if r.getRoleName() == "menu item"][:2] ==
              ["Compute Pairwise Distances...", "Compute Overall Mean Distance..."],
              "the Distance drop-down's rows read %s" % [r.name for r in rows])
        j.key("Escape")
        wait_closed(j, "Escape")
        j.press(j.find("Help", "menu item", root=bar))
        about = j.find("About", "menu item", root=wait_open(j, "About", "the Help menu"))
        j.do_action(about)
        dialog_is_clear(j, r"About.*", "about-from-accessibility")
        j.key("Escape")
        j.wait_no_window(r"About.*")

        # a dialog opened from a sub-menu row by mouse leaves no menu drawn over it
        j.press(j.find("Help", "menu item", root=bar))
        j.press(j.find("About", "menu item", root=wait_open(j, "About", "the Help menu")))
        dialog_is_clear(j, r"About.*", "about-from-menu-bar")
        j.key("Escape")
        j.wait_no_window(r"About.*")
        # an Analysis sub-menu row: both levels go before its dialog (here, with no data, the
        # file dialog) shows, and the dialog's area on the screen is the dialog's own
        j.press(j.find("Analysis", "menu item", root=bar))
        j.hover(j.find("Distance", "menu item", root=wait_open(j, "Phylogeny", "the Analysis menu")))
        row = j.find("Compute Pairwise Distances...", "menu item",
                     root=wait_open(j, "Compute Pairwise Distances...", "the Distance sub-menu"))
        j.shot("analysis-distance-submenu")
        j.press(row)
        dialog_is_clear(j, r"Choose a Data File.*", "analysis-row-dialog")
        j.key("Escape")
        j.wait_no_window(r"Choose a Data File.*")
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
