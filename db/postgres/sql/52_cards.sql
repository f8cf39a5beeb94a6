-- Card reading: the parameters the card read relies on and the card kinds of the
-- workstations' readers beyond the hospital's own cards. Reference data: installed with
-- every database, demo or not.

-- IC_BBH: the lowest reader library version the workstations may use (the simulator
-- library reports 20; a workstation's first read records its version when the row is
-- missing). IC_YBYYJKLM: the window class of the insurance interface program.
-- SF_BRWJKSFQYXTS: 'N' refuses other hospitals' cards without sending the holder to the
-- cashier's office.
INSERT INTO XT_XTCS00 (NAME00, VALUE0, SYXT00, BZ0000) VALUES
  ('IC_BBH', '20', '999', 'IC卡读卡动态库最低版本'),
  ('IC_YBYYJKLM', 'FNWND360', '999', '医保接口程序窗口类名'),
  ('SF_BRWJKSFQYXTS', 'N', '999', '外院卡是否提示建卡');

-- Kinds the readers know besides SLE4442: the hospital's CPU card (read by the insurance
-- interface program on VM-NH-YKT readers) and insurance cards with their number prefixes.
INSERT INTO IC_KLDM00 (KLDH00, KLLB00, KHQZBH, SYBZ00) VALUES
  ('YB-CPUK', '0', '', '2'),
  ('YB-FZYB', '1', 'FZ', '3'),
  ('YB-SFZH', '1', 'SF', '4');
