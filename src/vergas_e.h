#pragma once

// Starts the application, creates its three windows and runs the event loop.
int runVergas();
