// Linked with every object of the updater's library and only the libraries the updater
// may take: the build fails when the updater names a function of the GUI or of the
// service client. Never run.
int main() { return 0; }
