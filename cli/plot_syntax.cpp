// The command line of plot, in the tool itself (its --help, the overview,
// the man page and the completion); the painting runs in the painter
// (cli/plot_cmd.cpp, in kestix-xafs-plot), so that every other command
// starts without the graphics libraries.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

CommandSyntax plotSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("plot");
    syntax.summary = QStringLiteral("draw spectra into a PNG, SVG or PDF file");
    syntax.synopsis = {QStringLiteral("plot --output FILE [--size WxH] [--raw | --normalized] [--stack STEP]"),
                       QStringLiteral("[--edge-energy EV] [--before 50] [--after 150] [--target FILE]"),
                       QStringLiteral("[--columns labels|first-two] [NORMALISATION OPTIONS] FILES...")};
    syntax.description = QStringLiteral("Draws the FILEs (set up as normalize does; - reads standard\n"
                                        "input; FILE.prj and FILE.prj:NAME are Athena project groups)\n"
                                        "as the viewer paints them, with the same code: frame,\n"
                                        "grid, ticks, the viewer's pens for local files, the target\n"
                                        "(drawn first, at the bottom of a stack) in the colour of the\n"
                                        "single-selected spectrum, and a legend with the file names.\n"
                                        "--output FILE ending in .png: a picture of WxH pixels\n"
                                        "(default 1600x1000, each side at most 16384); .svg: vector\n"
                                        "lines and texts in a view box of WxH; .pdf: one page of WxH\n"
                                        "points.\n"
                                        "--normalized (default) draws the normalised curves, stacked\n"
                                        "STEP apart (default 0.2, the viewer's; 0: not stacked); a\n"
                                        "spectrum that does not normalise is drawn flat with a note\n"
                                        "and named on stderr (exit 1). --raw draws the absorption as\n"
                                        "read. With --edge-energy, or an edge found for the target\n"
                                        "(else the first file), the energy axis is the XANES window\n"
                                        "EV-before .. EV+after (eV); without an edge, the whole scans.\n"
                                        "Runs without a display (the offscreen platform unless\n"
                                        "QT_QPA_PLATFORM names another).\n");
    const QString none;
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
    syntax.description += normalisationOptionReference();
    return syntax;
}
