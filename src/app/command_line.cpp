/*
 * Turns the program's arguments into a CommandLine value and composes the texts that go with it.
 * Nothing is printed and no folder is opened here: the caller acts on the returned action, and a
 * folder name is not checked for existence. Help and version texts end in a newline, while error
 * messages carry none.
 */
#include "app/command_line.hpp"

namespace orm {

std::string usage_text() {
  return "Usage: ormavel [DIR]\n"
         "       ormavel --help | --version\n"
         "\n"
         "Solves a 2-D Stokes flow problem with the fast multipole boundary element\n"
         "method. Runs in DIR, or in the current folder when no DIR is given.\n"
         "\n"
         "Reads:  input.cnd               control parameters of the method\n"
         "        input.dat               title, sizes, nodes, elements with boundary\n"
         "                                conditions, field points; optional sections\n"
         "                                (Free bodies, Normal-tangential)\n"
         "Writes: output.dat              the run report (also on the console)\n"
         "        output_boundary.plt     velocity and traction of every element\n"
         "        output_model_field.plt  Tecplot file: model outline and field points\n"
         "        output_model_field.vtu  the same as a VTK file (ParaView, VisIt), with\n"
         "                                the field points' pressure and vorticity\n"
         "        output_bodies.csv       force and torque of the fluid on every contour\n"
         "        output_summary.json     the run for scripts: sizes, solver, forces,\n"
         "                                warnings, times, memory\n"
         "        output_field_grid.vti   the field as VTK image data, when the field\n"
         "                                points lie on a regular lattice\n"
         "        output_trajectory.csv,  with time steps: the free bodies' path and\n"
         "        output_steps.pvd        the saved steps (in output_steps/)\n"
         "\n"
         "From a checkout: tools/run-example.sh builds, runs an example and draws\n"
         "its picture; tools/build-and-test.sh builds and runs the test suite.\n"
         "The README of the source tree describes the files; examples/ holds\n"
         "ready models, each with a NOTE.md.\n";
}

// Starts from the defaults (run, empty folder), so a branch sets only what differs from a plain
// run.
CommandLine parse_command_line(std::span<const char* const> args) {
  CommandLine cl;
  if (args.empty()) return cl;
  // The count is tested before the content, so "--help x" is an error too, not a request for help.
  if (args.size() > 1) {
    cl.action = CommandLine::Action::error;
    cl.message = " ormavel: too many arguments; usage: ormavel [DIR] (see ormavel --help)";
    return cl;
  }
  const std::string_view arg = args[0];
  if (arg == "--help") {
    cl.action = CommandLine::Action::help;
    cl.message = usage_text();
  } else if (arg == "--version") {
    cl.action = CommandLine::Action::version;
    cl.message = "ormavel " + std::string(program_version) + "\n";
  } else if (arg.empty()) {
    // Without this branch an empty argument, such as a quoted unset shell variable, would reach
    // the last one and silently run in the current folder.
    cl.action = CommandLine::Action::error;
    cl.message = " ormavel: the folder name is empty (see ormavel --help)";
  } else if (arg.starts_with("-")) {
    // Must follow the two known options, which also start with a dash. A lone "-" or "-h" ends
    // here; a folder named "-a" can be given as "./-a".
    cl.action = CommandLine::Action::error;
    cl.message = " ormavel: unknown option " + std::string(arg) + " (see ormavel --help)";
  } else {
    // Copies the characters, so the result does not depend on the argument array.
    cl.folder = arg;
  }
  return cl;
}

}  // namespace orm
