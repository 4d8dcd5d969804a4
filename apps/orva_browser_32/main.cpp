// The renderer process program of the embedded browser: the runtime starts it for each page
// process and it hands over to the runtime's own process entry.
//
// The entry is exported by the WebEngine core library; its private header needs Qt Core's private
// headers as well, so it is declared here as that header declares it.
namespace QtWebEngineCore {
int processMain(int argc, const char** argv);
}

int main(int argc, char** argv) { return QtWebEngineCore::processMain(argc, const_cast<const char**>(argv)); }
