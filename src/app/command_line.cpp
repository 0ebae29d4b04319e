/*
 * Reads the argument list by position, so each later argument counts only when the ones before it
 * are present.
 */
#include "app/command_line.h"

namespace tovra {

CommandLineForm ParseCommandLineForm(const std::vector<std::wstring>& args) {
  CommandLineForm form;
  // args[0] is the program itself, so a single entry leaves every field at its default.
  if (args.size() < 2) return form;
  const bool image = args[1] == L"--image";
  const bool preview = args[1] == L"--preview";
  form.offline = image || preview;
  form.loadScreenshot = form.offline && args.size() >= 3;
  form.renderPreview = preview && args.size() >= 4;
  form.parsePreviewLogs = preview && args.size() >= 5;
  if (form.loadScreenshot) form.screenshot = args[2];
  if (form.renderPreview) form.previewOutput = args[3];
  if (form.parsePreviewLogs) form.previewLogFolder = args[4];
  return form;
}

}  // namespace tovra
