-- Notices and their read log, completed: what the notice window, the start-up check and the
-- pop-up ask of them. Run as the schema owner after 10_system.sql.

COMMENT ON VIEW vw_ht_xttsxx IS
  'Published notices (ZT0000 1): the start-up check and the pop-up of unread notices';
COMMENT ON VIEW vw_bm_SystemMessage IS 'Published notices for the notice window (消息查询)';
COMMENT ON TABLE XT_YHXXRZ IS 'Read log: one row per notice shown to an operator in a department';

-- The pop-up asks at every tick whether the operator has read a notice in the department.
CREATE INDEX XT_YHXXRZ_READER ON XT_YHXXRZ (JSYGBH, JSKSBH, XH0000);
-- Valid notices are those whose date has not passed.
CREATE INDEX XT_XTTSXX_YXQ ON XT_XTTSXX (YXQ000);

-- The font of the notice window's text (font name, size, style; colour name).
INSERT INTO BM_TYZD00 (ZDMC00, BH0000, MC0000, BZ0000)
VALUES ('消息系统字体颜色配置', '1', 'clBlack', '宋体,11pt');
