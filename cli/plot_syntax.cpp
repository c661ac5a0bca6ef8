// The command line of plot, in the tool itself (its --help, the overview,
// the man page and the completion); the painting runs in the painter
// (cli/plot_cmd.cpp, in kestix-xafs-plot), so that every other command
// starts without the graphics libraries.
#include "cli/commands.h"
#include "cli/plot_options.h"
#include "cli/spectrum_input.h"

// Builds the command's description as plain data: its synopsis, its long help text and the rows of
// its options. What is written here comes first; normalisationOptionRows(), figureOptionRows() and
// normalisationOptionReference() then add the parts kept elsewhere. Nothing is parsed or drawn
// here, and the caller gets a value of its own.
CommandSyntax plotSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("plot");
    syntax.summary = QStringLiteral("draw spectra into a figure: a PNG, SVG or PDF file");
    // The entries are consecutive pieces of one usage line, so only the first starts with the
    // command's name. They are written by hand, not derived from the option rows: an option added
    // to the rows must be added here too, or the synopsis will not show it.
    syntax.synopsis = {QStringLiteral("plot --output FILE [--size WxH] [--dpi DPI] [--font-size PT] [--line-width PT]"),
                       QStringLiteral("[--view normalised|raw|derivative|difference] [--raw | --normalized]"),
                       QStringLiteral("[--stack STEP | --no-stack] [--x-range LO:HI] [--y-range LO:HI]"),
                       QStringLiteral("[--title TEXT] [--x-label TEXT] [--y-label TEXT] [--legend best|outside|none]"),
                       QStringLiteral("[--colours palette|states] [--edge-energy EV] [--before 50] [--after 150]"),
                       QStringLiteral("[--target FILE] [--columns labels|first-two] [NORMALISATION OPTIONS] FILES...")};
    // The defaults and limits in this text are literals that repeat FigureOptions and the kFigure
    // constants of plot_options.h, so a change there needs the same change here. For scale, the
    // default width of 85 mm at 300 dpi is 85 / 25.4 * 300, about 1004 pixels, and 1600 pixels at
    // 96 dpi print about 423 mm wide.
    syntax.description = QStringLiteral("Draws the FILEs (set up as normalize does; - reads standard\n"
                                        "input; FILE.prj and FILE.prj:NAME are Athena project groups)\n"
                                        "as a figure, with the viewer's chart painter: axis titles with\n"
                                        "units, the curves in colour-blind-safe colours that cycle with\n"
                                        "line styles (--colours states: the viewer's state colours), the\n"
                                        "target (drawn first, at the bottom of a stack) black and wider,\n"
                                        "and a legend in the order of the stack, placed where it covers\n"
                                        "fewest points (--legend outside: right of the plot; none).\n"
                                        "--output FILE ending in .png, .svg or .pdf. --size WxH in mm, cm\n"
                                        "or in (default 85mmx60mm, one column of a paper; 10 to 2000 mm a\n"
                                        "side) or in pixels (1600x1000, at --dpi 96 unless given); a PNG\n"
                                        "has the pixels of the size at --dpi (default 300), an SVG or PDF\n"
                                        "is the size itself. Texts are --font-size points (default 8),\n"
                                        "curves --line-width points (default 1) at that size.\n"
                                        "--view normalised (default; --normalized) draws the normalised\n"
                                        "curves stacked STEP apart (default 0.2; --no-stack or 0: not\n"
                                        "stacked); raw (--raw) the absorption as read; derivative the\n"
                                        "first derivative of the normalised curves; difference each\n"
                                        "normalised curve less the target's (needs --target). The last\n"
                                        "two are not stacked unless --stack is given. A spectrum that\n"
                                        "does not normalise is drawn flat with a note and named on stderr\n"
                                        "(exit 1), as is a file with no data in the energy range (not\n"
                                        "drawn, not in the legend). With --edge-energy, or an edge found\n"
                                        "for the target (else the first file), the energy axis is the\n"
                                        "XANES window EV-before .. EV+after (eV) with 5 % margins; without\n"
                                        "an edge, the whole scans. --x-range and --y-range draw exactly\n"
                                        "that range. Tick labels are plain numbers (8940, -0.2 with a\n"
                                        "minus sign) in every locale. Runs without a display (the\n"
                                        "offscreen platform unless QT_QPA_PLATFORM names another).\n");
    // Fills the value column of the options that are plain switches, here --raw and --normalized.
    const QString none;
    // This assignment replaces the whole list, so it has to come before the two appends below. The
    // third member, given for --columns alone, lists the words that option accepts.
    syntax.options = {{QStringLiteral("--output"), QStringLiteral("FILE")},
                      {QStringLiteral("--size"), QStringLiteral("WxH")},
                      {QStringLiteral("--raw"), none},
                      {QStringLiteral("--normalized"), none},
                      {QStringLiteral("--stack"), QStringLiteral("STEP")},
                      {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--before"), QStringLiteral("EV")},
                      {QStringLiteral("--after"), QStringLiteral("EV")},
                      {QStringLiteral("--target"), QStringLiteral("FILE")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    syntax.options += normalisationOptionRows();
    syntax.options += figureOptionRows();
    // Must follow the assignment of the text above, which would overwrite it; that text ends in a
    // line break, so the reference starts on a new line.
    syntax.description += normalisationOptionReference();
    // The columns and operands members are left at their defaults, unlike in searchSyntax(), which
    // sets operands to None: plot takes its FILES as operands.
    return syntax;
}
