/*
 * A single table holds every subcommand: its name, usage line, one-line help summary and the entry
 * function that receives the arguments after the name. The table is built on the first call to
 * subcommands(), and every call returns that same vector.
 */
#include "tools/cli/Subcommand.h"

namespace tarvo::cli {

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> table = {
      {"simulate", "simulate <folder> [--seed N]",
       "write the demo recordings (packets/...) of every accessory generation into <folder>", runSimulate},
      {"replay", "replay --csv <file> [options]",
       "replay demo recordings headless on virtual time into a CSV data log (--help for options)", runReplay},
      {"record", "record <folder> [options]",
       "record an attached accessory into the demo-recording layout (--help for options)", runRecord},
      {"render", "render --recordings <folder> --view heatmap|waterfall --band 2.4|5 --out <file.png>",
       "draw a recording's heat map or waterfall at full resolution into a PNG (--help for options)", runRender},
  };
  return table;
}

}  // namespace tarvo::cli
