// Reads VRML 2.0 files with Coin, a strict reader of the format, and fails on anything Coin
// reports while reading: a read error, a warning or a debug error. Usage: vrml_reader FILE...
// Prints one line per file ("ok <file> <nodes>" or what Coin said) and exits 1 when any file
// was not read cleanly.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>

#include <cstdio>
#include <string>

namespace {

std::string complaints;

// Debian's Coin has no JavaScript engine: it reads a Script node and then says that it cannot
// run it. That says nothing about the file, so exactly that one sentence is let through.
constexpr const char* kNoScriptEngine = "No script language evaluation engine available";

void collect(const SoError* error, void*) {
  const std::string text = error->getDebugString().getString();
  if (text.find(kNoScriptEngine) != std::string::npos) return;
  complaints += text;
  complaints += "\n";
}

}  // namespace

int main(int argc, char** argv) {
  SoDB::init();
  SoReadError::setHandlerCallback(collect, nullptr);
  SoDebugError::setHandlerCallback(collect, nullptr);
  // Inline files are read when the reader is asked to; each file is given on its own.
  SoVRMLInline::setReadAsSoFile(FALSE);
  int failed = 0;
  for (int k = 1; k < argc; ++k) {
    complaints.clear();
    SoInput in;
    SoSeparator* root = nullptr;
    if (!in.openFile(argv[k])) {
      std::printf("FAIL %s: cannot open\n%s", argv[k], complaints.c_str());
      ++failed;
      continue;
    }
    const bool vrml2 = in.isFileVRML2();
    root = SoDB::readAll(&in);
    if (root) root->ref();
    if (!root || !vrml2 || !complaints.empty()) {
      std::printf("FAIL %s:%s%s\n%s", argv[k], root ? "" : " not read", vrml2 ? "" : " not VRML 2.0",
                  complaints.c_str());
      ++failed;
    } else {
      std::printf("ok %s %d\n", argv[k], root->getNumChildren());
    }
    if (root) root->unref();
  }
  return failed ? 1 : 0;
}
