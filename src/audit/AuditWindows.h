#pragma once

// Registers the audit windows under their component names ("FrmYB_ZYFYSH").
void RegisterAuditWindows();
