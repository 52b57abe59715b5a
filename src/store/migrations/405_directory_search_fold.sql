-- The property-manager directory's search: each profile's name, brand and suburbs folded once,
-- when the row is written, as one text whose parts are joined by a unit separator (the search
-- text never holds one), so the search tests one stored text per row instead of folding every
-- row on every search. Triggers keep it: every writer of these columns (imports, the claimed
-- profile's editor) keeps it true without knowing of it. lower() is the store's Unicode fold (the
-- search's tb_fold); the suburbs are a JSON list here.
ALTER TABLE public_pm_profiles ADD COLUMN search_fold TEXT;

UPDATE public_pm_profiles SET search_fold = lower(COALESCE(name, '') || char(31) || COALESCE(brand, '') || char(31) ||
    COALESCE(CASE WHEN json_valid(suburbs) THEN (SELECT group_concat(value, char(31)) FROM json_each(suburbs)) ELSE suburbs END, ''));

CREATE TRIGGER IF NOT EXISTS public_pm_profiles_search_fold_insert
AFTER INSERT ON public_pm_profiles
BEGIN
    UPDATE public_pm_profiles SET search_fold = lower(COALESCE(NEW.name, '') || char(31) || COALESCE(NEW.brand, '') || char(31) ||
        COALESCE(CASE WHEN json_valid(NEW.suburbs) THEN (SELECT group_concat(value, char(31)) FROM json_each(NEW.suburbs))
                      ELSE NEW.suburbs END, ''))
    WHERE id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS public_pm_profiles_search_fold_update
AFTER UPDATE OF name, brand, suburbs ON public_pm_profiles
BEGIN
    UPDATE public_pm_profiles SET search_fold = lower(COALESCE(NEW.name, '') || char(31) || COALESCE(NEW.brand, '') || char(31) ||
        COALESCE(CASE WHEN json_valid(NEW.suburbs) THEN (SELECT group_concat(value, char(31)) FROM json_each(NEW.suburbs))
                      ELSE NEW.suburbs END, ''))
    WHERE id = NEW.id;
END;
