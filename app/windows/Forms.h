#pragma once
// The program's three windows, created in their fixed order, and what links them.

class TApplication;

// Form1, Form2 and AboutBox; the editor and its touch window see the notes the main window's
// filter counts.
void CreateKeyshaperForms(TApplication& application);
