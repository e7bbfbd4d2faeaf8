// Linked with every object of the support wrappers and only the libraries the updater
// may take besides them: the build fails when a wrapper names a function of the service
// client. Never run.
int main() { return 0; }
